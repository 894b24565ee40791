#!/usr/bin/env bash
# Runs every fuzz target for SECONDS on a scratch copy of its seed corpus, all
# side by side (FUZZ_JOBS at once, the processors by default); fails on any
# crash, hang or sanitizer report. Prints executions per target.
set -euo pipefail
build=${1:-build-fuzz}
seconds=${2:-30}
jobs=${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One target: its line of figures in $work/NAME.result, its status as the exit.
run_one() {
  local target=$1 name corpus log runs cov
  name=$(basename "$target")
  corpus="$work/$name"
  log="$work/$name.log"
  mkdir -p "$corpus"
  [ -d "$here/corpus/$name" ] && cp -r "$here/corpus/$name/." "$corpus/"
  if "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$work/$name-" "$corpus" >"$log" 2>&1; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || echo '?')
    printf '%-28s ok   %12s runs  cov %s\n' "$name" "$runs" "$cov" >"$work/$name.result"
    return 0
  fi
  printf '%-28s FAILED\n' "$name" >"$work/$name.result"
  return 1
}

targets=()
for target in "$build"/fuzz/*_fuzz; do
  [ -x "$target" ] && targets+=("$target")
done
if [ "${#targets[@]}" -eq 0 ]; then
  echo "no fuzz targets in $build/fuzz" >&2
  exit 1
fi

pids=()
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_one "$target" &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  name=$(basename "${targets[$i]}")
  if wait "${pids[$i]}"; then
    cat "$work/$name.result"
  else
    cat "$work/$name.result" 2>/dev/null || printf '%-28s FAILED\n' "$name"
    tail -40 "$work/$name.log"
    for artifact in "$work/$name-"*; do
      [ -e "$artifact" ] && cp "$artifact" . && echo "kept $(basename "$artifact")"
    done
    status=1
  fi
done
exit $status

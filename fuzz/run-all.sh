#!/usr/bin/env bash
# Runs every fuzz target for SECONDS each on a scratch copy of its seed corpus;
# fails on any crash, hang or sanitizer report. Prints executions per target.
set -euo pipefail
build=${1:-build-fuzz}
seconds=${2:-30}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
found=0
for target in "$build"/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  found=$((found + 1))
  name=$(basename "$target")
  corpus="$work/$name"
  mkdir -p "$corpus"
  [ -d "$here/corpus/$name" ] && cp -r "$here/corpus/$name/." "$corpus/"
  log="$work/$name.log"
  if "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$work/$name-" "$corpus" >"$log" 2>&1; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || echo '?')
    printf '%-28s ok   %12s runs  cov %s\n' "$name" "$runs" "$cov"
  else
    printf '%-28s FAILED\n' "$name"
    tail -40 "$log"
    for artifact in "$work/$name-"*; do
      [ -e "$artifact" ] && cp "$artifact" . && echo "kept $(basename "$artifact")"
    done
    status=1
  fi
done
if [ "$found" -eq 0 ]; then
  echo "no fuzz targets in $build/fuzz" >&2
  exit 1
fi
exit $status

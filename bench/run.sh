#!/usr/bin/env bash
# make bench: makes the trees once into the cache directory (BENCH_TREES,
# default ~/.cache/pikosel-bench) and prints the table (see
# docs/performance.md). Arguments: the builds to measure ([LABEL=]PATH,
# default build/pikosel), then bench.py's options (--runs, --only, --trees,
# --floor: the floor program, default build/pikosel_floor).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# Debian's python3 first: the network-drive row needs its python3-fusepy.
py=/usr/bin/python3
[ -x "$py" ] || py=$(command -v python3) || { echo "bench: python3 is needed" >&2; exit 1; }
exec "$py" "$here/bench.py" "${@:-build/pikosel}"

#!/usr/bin/env bash
# make bench: generates the trees in a temporary directory and prints the
# table (see docs/performance.md). Arguments after the program go to
# bench.py (--runs, --scales, --trees, --only).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
command -v python3 >/dev/null || { echo "bench: python3 is needed" >&2; exit 1; }
exec python3 "$here/bench.py" "${1:-build/pikosel}" "${@:2}"

#!/usr/bin/env bash
# make bench: generates the trees in a temporary directory and prints the table.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec python3 "$here/bench.py" "${1:-build/pikosel}" "${@:2}"

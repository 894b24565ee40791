#!/usr/bin/env bash
# Regenerates docs/screen.png: the selector on examples/ in xterm under Xvfb.
# Needs (installed here when run as root): xvfb xterm imagemagick fonts-vlgothic xdotool.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" xvfb xterm imagemagick fonts-vlgothic x11-utils xdotool
make -C "$root" build >/dev/null
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
cp -r "$root/examples/." "$work/"
export DISPLAY=:77
Xvfb "$DISPLAY" -screen 0 1280x800x24 >/dev/null 2>&1 &
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
LANG=C.UTF-8 LC_ALL=C.UTF-8 xterm -geometry 80x25+0+0 -bg black -fg white \
  -fa 'VL Gothic' -fs 14 -xrm 'XTerm*cjkWidth: true' -b 4 -T pikosel \
  -e env TERM=xterm-256color PIKOSEL_DRIVE_A="$work" sh -c "cd '$work' && '$root/build/pikosel' /e" &
# Wait until the window shows, then one key so the highlight moves once.
for _ in $(seq 100); do xwininfo -name pikosel >/dev/null 2>&1 && break; sleep 0.1; done
sleep 1.5
xdotool key Right
sleep 0.5
id=$(xwininfo -name pikosel | awk '/Window id:/ {print $4}')
import -window "$id" "$root/docs/screen.png"
echo "wrote docs/screen.png"

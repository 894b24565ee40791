#!/usr/bin/env bash
# Regenerates docs/screen.png: the selector on a copy of examples/ in an
# 80x25 xterm under Xvfb, the highlight moved once, taken with ImageMagick;
# with --pane, docs/screen-pane.png: the same in a 160x25 xterm, with the
# side pane beside the screen.
# Needs (installed here when run as root): xvfb xterm imagemagick
# fonts-vlgothic fonts-dejavu-core xdotool.
#   docs/screenshot.sh                 # builds build/pikosel first
#   docs/screenshot.sh --pane
#   PIKOSEL_BINARY=path docs/screenshot.sh [--pane] [out.png]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cols=80
picture=screen.png
if [ "${1:-}" = --pane ]; then
  cols=160
  picture=screen-pane.png
  shift
fi
out=${1:-$root/docs/$picture}
"$root/scripts/install-deps.sh" xvfb xterm imagemagick fonts-vlgothic fonts-dejavu-core xdotool
binary=${PIKOSEL_BINARY:-}
if [ -z "$binary" ]; then
  make -C "$root" build >/dev/null
  binary=$root/build/pikosel
fi
binary=$(realpath "$binary")

work=$(mktemp -d)
xvfb_pid=
xterm_pid=
cleanup() {
  [ -n "$xterm_pid" ] && kill "$xterm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/logo"
cp -r "$root/examples/." "$work/logo/"

# A display of our own: Xvfb picks a free number and writes it once it is up.
Xvfb -displayfd 3 -screen 0 2400x800x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do grep -q . "$work/display" 2>/dev/null && break; sleep 0.1; done
grep -q . "$work/display" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -1 "$work/display")

# Latin and line pieces from DejaVu Sans Mono, double-width characters from
# VL Gothic; ambiguous-width characters one column, as the selector places them.
cat >"$work/run.sh" <<EOF
cd '$work/logo' || exit 126
env -i PATH="\$PATH" HOME="\$HOME" TERM=xterm-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 '$binary'
echo \$? >'$work/status'
EOF
xterm -class PikoselShot -l -lf "$work/xterm.log" -geometry ${cols}x25+0+0 -bg black -fg white -fa 'DejaVu Sans Mono' -fd 'VL Gothic' -fs 13 \
  -xrm '*cjkWidth: false' -xrm '*cursorBlink: false' -b 6 -T pikosel -e sh "$work/run.sh" &
xterm_pid=$!
window=$(timeout 10 xdotool search --sync --class PikoselShot | head -1)
[ -n "$window" ] || { echo "no xterm window" >&2; exit 1; }
xdotool mousemove --window "$window" 20 20 windowfocus --sync "$window" 2>/dev/null || true

# Waits until the selector has written the given text (xterm logs what it is
# sent) and the window stays the same across two takes.
settle() {
  local text=$1 previous= now
  for _ in $(seq 100); do
    grep -qF "$text" "$work/xterm.log" 2>/dev/null && break
    sleep 0.1
  done
  grep -qF "$text" "$work/xterm.log" || { echo "the selector did not show $text" >&2; return 1; }
  for _ in $(seq 100); do
    import -window "$window" "$work/take.png"
    now=$(md5sum <"$work/take.png")
    [ "$now" = "$previous" ] && return 0
    previous=$now
    sleep 0.2
  done
  echo "the screen did not settle" >&2
  return 1
}
settle 'Page 1/1'
xdotool key --window "$window" Right
settle flower
cp "$work/take.png" "$out"
xdotool key --window "$window" Escape
for _ in $(seq 50); do [ -e "$work/status" ] && break; sleep 0.1; done
echo "wrote $out"

#!/usr/bin/env bash
# Takes a picture of the window as it starts: scripts/screenshot.sh PROGRAM OUT.png
# Runs its own Xvfb, so it works on a machine without a screen; with openbox
# installed the picture shows the window's frame, title and icon too.
set -euo pipefail

program=${1:?usage: screenshot.sh PROGRAM OUT.png}
out=${2:?usage: screenshot.sh PROGRAM OUT.png}
program=$(realpath "$program")
scripts=$(cd "$(dirname "$0")" && pwd)

for tool in Xvfb xdotool import python3; do
    command -v "$tool" >/dev/null || { echo "screenshot.sh: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
wm_pid=
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

read -r DISPLAY xvfb_pid < <(python3 "$scripts/xdisplay.py" start "$work/xvfb.log") ||
    { echo "screenshot.sh: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY

frame=
if command -v openbox >/dev/null; then
    HOME="$work" openbox --sm-disable >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    frame=-frame
    sleep 1
fi

# The program keeps its settings next to itself; run a copy so that the
# picture shows the window as designed, whatever a user stored.
cp "$program" "$work/quillaby"
QT_QPA_PLATFORM=xcb "$work/quillaby" >"$work/app.log" 2>&1 &
app_pid=$!

window=
for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name '^Quillaby$' 2>/dev/null | head -n1) && [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "screenshot.sh: the window did not appear" >&2; cat "$work/app.log" >&2; exit 1; }
sleep 1 # let it paint

mkdir -p "$(dirname "$out")"
import $frame -window "$window" "$out"
echo "screenshot.sh: wrote $out"

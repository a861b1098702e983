#!/usr/bin/env bash
# A check by hand on a real X server (Xvfb): plays the LoROM template, holds Right and then Left
# with xdotool, and leaves screenshots before and after; the character's position must differ.
#   xvfb-run -a -s "-screen 0 1024x768x24" tests/frontend/xvfb_arrow_key.sh BUILD_DIR OUT_DIR
# Needs xdotool and imagemagick (import, compare).
set -u
build="${1:?build directory}"
out="${2:-/tmp/mirvak-arrow-key}"
here="$(cd "$(dirname "$0")/../.." && pwd)"
rom="$here/../shared/testdata/workloads/lorom-template/lorom-template.sfc"
[ -f "$rom" ] || { echo "skipped: $rom absent"; exit 0; }
mkdir -p "$out"
export XDG_CONFIG_HOME="$out/config" QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy
rm -rf "$XDG_CONFIG_HOME"
mkdir -p "$XDG_CONFIG_HOME"
"$build/bin/mirvak" "$rom" >"$out/log.txt" 2>&1 &
pid=$!
sleep 4  # past the cartridge's information line
wid=$(xdotool search --onlyvisible --name Mirvak | head -1)
xdotool windowfocus --sync "$wid"
sleep 0.5
import -window root "$out/before.png"
xdotool keydown Right; sleep 1.5; xdotool keyup Right; sleep 0.3
import -window root "$out/after_right.png"
xdotool keydown Left; sleep 0.8; xdotool keyup Left; sleep 0.3
import -window root "$out/after_left.png"
kill "$pid"; wait "$pid" 2>/dev/null
moved=$(compare -metric AE "$out/before.png" "$out/after_right.png" null: 2>&1)
back=$(compare -metric AE "$out/after_right.png" "$out/after_left.png" null: 2>&1)
echo "pixels changed: right $moved, left $back"
[ "$moved" != "0" ] && [ "$back" != "0" ]

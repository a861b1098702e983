#!/usr/bin/env bash
# A check by hand on a real X server (Xvfb): plays our demo cartridge, holds Right and then Left
# through xdotool, and leaves screenshots (xwd dumps) before and after for a person to compare: the
# star must have moved right, then back left. (input_window_test checks the star's position.)
#   tests/frontend/xvfb_arrow_key.sh BUILD_DIR [OUT_DIR]   (starts Xvfb itself through xvfb-run)
default_out=/tmp/mirvak-arrow-key
. "$(dirname "$0")/xvfb_common.sh"
rom="$build/bin/demo.sfc"
[ -f "$rom" ] || { echo "build the demo cartridge first: $rom"; exit 1; }
"$build/bin/mirvak" "$rom" >"$out/log.txt" 2>&1 &
pid=$!
wait_keys "MIRVAK DEMO" 15 || { kill "$pid"; exit 1; }
sleep 2.5  # the cartridge's information line shows for its first 120 frames
shot "$out/before.xwd"
# Each key held for a while, as a player would.
xdotool keydown Right sleep 1.5 keyup Right sleep 0.3
shot "$out/after_right.xwd"
xdotool keydown Left sleep 0.8 keyup Left sleep 0.3
shot "$out/after_left.xwd"
kill "$pid"
wait "$pid" 2>/dev/null
cmp -s "$out/before.xwd" "$out/after_right.xwd" && { echo "nothing moved"; exit 1; }
echo "screenshots in $out (view them with: xwud -in FILE)"

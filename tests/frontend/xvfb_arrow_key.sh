#!/usr/bin/env bash
# A check by hand on a real X server (Xvfb): plays our demo cartridge, holds Right and then Left
# through tools/xkeys, and leaves screenshots (PPM) before and after for a person to compare: the
# star must have moved right, then back left. (input_window_test checks the star's position.)
#   tests/frontend/xvfb_arrow_key.sh BUILD_DIR [OUT_DIR]   (starts Xvfb itself through xvfb-run)
default_out=/tmp/mirvak-arrow-key
. "$(dirname "$0")/xvfb_common.sh"
rom="$build/bin/demo.sfc"
[ -f "$rom" ] || { echo "build the demo cartridge first: $rom"; exit 1; }
"$build/bin/mirvak" "$rom" >"$out/log.txt" 2>&1 &
pid=$!
k wait "MIRVAK DEMO" 15 sleep 2500 || { kill "$pid"; exit 1; }  # past the information line
k shot "$out/before.ppm"
k down Right sleep 1500 up Right sleep 300 shot "$out/after_right.ppm"
k down Left sleep 800 up Left sleep 300 shot "$out/after_left.ppm"
kill "$pid"
wait "$pid" 2>/dev/null
cmp -s "$out/before.ppm" "$out/after_right.ppm" && { echo "nothing moved"; exit 1; }
echo "screenshots in $out"

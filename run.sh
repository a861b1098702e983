#!/usr/bin/env bash
# Builds the emulator and plays a cartridge (the bundled demo when none is given).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bash "$here/tools/deps.sh"
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$here/build" -j "$(nproc)"
cart="${1:-$here/build/bin/demo.sfc}"
exec bash "$here/tools/play.sh" "$here/build" "$cart"

#!/usr/bin/env bash
# Builds the emulator and plays a cartridge (the bundled demo when none is given).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bash "$here/tools/deps.sh"
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$here/build" -j "$(nproc)"
cart="${1:-$here/build/bin/demo.sfc}"
if [ -x "$here/build/bin/mirvak" ]; then
  exec "$here/build/bin/mirvak" "$cart"
fi
exec "$here/build/bin/mirvak-run" --info --frames 600 "$cart"

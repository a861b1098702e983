#!/usr/bin/env bash
# Plays a cartridge from a build: in the window when the program is built and a display can be
# opened, else through the headless runner.
#   tools/play.sh BUILD_DIR CARTRIDGE
set -euo pipefail
build="${1:?build directory}"
cart="${2:?cartridge}"
# A display the window could open: a platform chosen by hand, a Wayland display, or an X
# display whose local socket exists (a remote one is taken as it is).
has_display() {
  [ -n "${QT_QPA_PLATFORM:-}" ] && return 0
  [ -n "${WAYLAND_DISPLAY:-}" ] && return 0
  case "${DISPLAY:-}" in
    "") return 1 ;;
    :* | unix:*)
      local n="${DISPLAY#*:}"
      n="${n%%.*}"
      [ -S "/tmp/.X11-unix/X$n" ] ;;
    *) return 0 ;;
  esac
}
if [ -x "$build/bin/mirvak" ]; then
  if has_display; then
    exec "$build/bin/mirvak" "$cart"
  fi
  echo "No display to open a window on: the cartridge plays headless through mirvak-run." >&2
fi
exec "$build/bin/mirvak-run" --info --frames 600 "$cart"

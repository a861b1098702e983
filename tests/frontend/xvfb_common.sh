# Sourced by the Xvfb scripts: BUILD_DIR [OUT_DIR] from the command line into $build and $out
# (default_out when no OUT_DIR), the script run again on its own virtual display, a fresh
# settings directory, and k for tools/xkeys.
set -u
build="$(cd "${1:?build directory}" && pwd)"
out="${2:-$default_out}"
if [ -z "${MIRVAK_IN_XVFB:-}" ]; then
  export MIRVAK_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$build" "$out"
fi
export XDG_CONFIG_HOME="$out/config" QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy
rm -rf "$out"
mkdir -p "$XDG_CONFIG_HOME"
k() { "$build/bin/xkeys" "$@"; }

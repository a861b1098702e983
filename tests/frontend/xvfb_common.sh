# Sourced by the Xvfb scripts: BUILD_DIR [OUT_DIR] from the command line into $build and $out
# (default_out when no OUT_DIR), the script run again on its own virtual display, a fresh
# settings directory, and the helpers below over xdotool and xwd. Every wait is on a condition,
# with a time-out that only ends a session that went wrong.
set -u
build="$(cd "${1:?build directory}" && pwd)"
out="${2:-$default_out}"
for tool in xvfb-run xdotool xwd; do
  command -v "$tool" >/dev/null || { echo "needs $tool (tools/deps.sh installs it)"; exit 1; }
done
if [ -z "${MIRVAK_IN_XVFB:-}" ]; then
  export MIRVAK_IN_XVFB=1
  # A display number another server took meanwhile (other sessions on the machine) cannot be
  # reached: the script says so (75) and runs again on another, from a random start.
  for attempt in 1 2 3; do
    xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1024x768x24" "$0" "$build" "$out"
    status=$?
    [ "$status" = 75 ] || exit "$status"
    echo "the virtual display could not be reached; again"
  done
  exit 1
fi
xdotool getdisplaygeometry >/dev/null 2>&1 || exit 75
export XDG_CONFIG_HOME="$out/config" QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy
rm -rf "$out"
mkdir -p "$XDG_CONFIG_HOME"

# until SECONDS COMMAND...: runs COMMAND every 50 ms until it succeeds; fails after SECONDS
# (times MIRVAK_SESSION_TIMEOUT_SCALE, for slower builds).
scale="${MIRVAK_SESSION_TIMEOUT_SCALE:-1}"
until_true() {
  local end=$((SECONDS + $1 * scale))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.05
  done
}
# The shown windows whose title holds TITLE (as it is written: xdotool's own match ignores case).
shown() {
  local pattern id
  pattern="$(printf '%s' "$1" | sed 's/[][\\.*^$+?(){}|]/\\&/g')"
  for id in $(xdotool search --onlyvisible --name "$pattern" 2>/dev/null); do
    xdotool getwindowname "$id" 2>/dev/null | grep -qF -- "$1" && echo "$id"
  done
}
is_shown() { [ -n "$(shown "$1")" ]; }
is_gone() { [ -z "$(shown "$1")" ]; }
# The window that has the keyboard has TITLE in its title.
has_keys() { xdotool getwindowfocus -f getwindowname 2>/dev/null | grep -qF -- "$1"; }
# wait_shown / wait_gone / wait_keys TITLE [SECONDS] (10 by default).
wait_shown() { until_true "${2:-10}" is_shown "$1"; }
wait_gone() { until_true "${2:-10}" is_gone "$1"; }
wait_keys() { until_true "${2:-10}" has_keys "$1"; }
# Keys as a user types them, to the window that has the keyboard: key alt+o, key F1 ...
key() { xdotool key --delay 60 "$@"; }
type_text() { xdotool type --delay 30 -- "$1"; }
# size TITLE: the first such window's width and height.
size() {
  local id
  id="$(shown "$1" | head -n 1)"
  [ -n "$id" ] || return 1
  xdotool getwindowgeometry --shell "$id" | sed -n 's/^WIDTH=//p;s/^HEIGHT=//p' | paste -sd ' '
}
# shot FILE: the whole screen (xwd's dump format); window_shot TITLE FILE: that window alone.
shot() { xwd -root -silent -out "$1"; }
window_shot() {
  local id
  id="$(shown "$1" | head -n 1)"
  [ -n "$id" ] && xwd -id "$id" -silent -out "$2"
}
# moving A B [SECONDS]: shots into A and B until two in a row differ (the picture moves).
moving() {
  local a="$1" b="$2" end=$((SECONDS + ${3:-10} * scale))
  shot "$a"
  while [ "$SECONDS" -lt "$end" ]; do
    sleep 0.05
    shot "$b"
    cmp -s "$a" "$b" || return 0
  done
  return 1
}
# still A B [SECONDS]: shots until two in a row 0.2 s apart are the same (the picture stands).
still() {
  local a="$1" b="$2" end=$((SECONDS + ${3:-10} * scale))
  shot "$a"
  while [ "$SECONDS" -lt "$end" ]; do
    sleep 0.2
    shot "$b"
    cmp -s "$a" "$b" && return 0
    cp "$b" "$a"
  done
  return 1
}

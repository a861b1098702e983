#!/usr/bin/env bash
# A first-time user on a virtual X display with no window manager (keys and pictures through
# xdotool and xwd): the program started from the cartridge's folder on a relative path, a text
# file opened through the file panel (an alert says why and the game runs on), the program ended
# with SIGTERM (battery RAM and settings written), then started with no display (exit 1 and one
# line saying so) and the play script's headless fallback.
#   tests/frontend/xvfb_first_run.sh BUILD_DIR [OUT_DIR]   (starts Xvfb itself through xvfb-run)
set -u
build="$(cd "${1:?build directory}" && pwd)"
out="${2:-$build/xvfb-first-run}"
if [ -z "${MIRVAK_IN_XVFB:-}" ]; then
  export MIRVAK_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$build" "$out"
fi
here="$(cd "$(dirname "$0")/../.." && pwd)"
bin="$build/bin"
export XDG_CONFIG_HOME="$out/config" QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy
rm -rf "$out"
mkdir -p "$XDG_CONFIG_HOME" "$out/carts"
pid=
fail() {
  echo "FAILED: $*"
  xwd -silent -root >"$out/failed.xwd" 2>/dev/null
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  sed -n 1,40p "$out/log.txt" 2>/dev/null
  exit 1
}
# Polls a condition (a command) every tenth of a second for up to $2 seconds.
until_true() {
  local i
  for ((i = 0; i < $2 * 10; i++)); do eval "$1" && return 0; sleep 0.1; done
  return 1
}
# The id of a shown window whose whole title matches the pattern $1.
window() {
  local id
  for id in $(xdotool search --onlyvisible --name . 2>/dev/null); do
    # shellcheck disable=SC2053
    [[ "$(xdotool getwindowname "$id" 2>/dev/null)" == $1 ]] && { echo "$id"; return 0; }
  done
  return 1
}
shot() { xwd -silent -id "$1" >"$2" 2>/dev/null; }
# The window $1 shows a new picture within $2 seconds.
moving() {
  shot "$1" "$out/a.xwd" || return 1
  until_true "shot $1 '$out/b.xwd' && ! cmp -s '$out/a.xwd' '$out/b.xwd'" "$2"
}

# The demo as a cartridge with 8 KB of battery RAM (type and size bytes of its header).
cart="$out/carts/first.sfc"
cp "$bin/demo.sfc" "$cart" || fail "no demo cartridge"
printf '\002' | dd of="$cart" bs=1 seek=$((0x7FD6)) conv=notrunc status=none
printf '\003' | dd of="$cart" bs=1 seek=$((0x7FD8)) conv=notrunc status=none
printf 'shopping list\nmilk\n' >"$out/carts/notes.txt"
title='"MIRVAK DEMO" Mirvak: *'

# Started from the cartridge's folder on a relative path.
(cd "$out/carts" && exec "$bin/mirvak" first.sfc) >"$out/log.txt" 2>&1 &
pid=$!
until_true 'main=$(window "$title")' 20 || fail "the cartridge named by a relative path did not start"
moving "$main" 10 || fail "the game does not run"

# A text file through Load Rom (Alt+O): an alert says why, and the game runs on.
# Alt+O once: in the panel it would press its Open button.
until_true '[ "$(xdotool getwindowfocus 2>/dev/null)" = "$main" ]' 20 || fail "the main window has no keyboard"
xdotool key alt+o
until_true 'open=$(window Open)' 20 || fail "no open panel"
until_true '[ "$(xdotool getwindowfocus 2>/dev/null)" = "$open" ]' 20 || fail "the open panel has no keyboard"
xdotool type --delay 20 "$out/carts/notes.txt"
xdotool key Return
until_true 'window mirvak >/dev/null' 30 || fail "no alert for the text file"
kill -0 "$pid" 2>/dev/null || fail "the program ended"
window "$title" >/dev/null || fail "the title changed"
# The alert has the keyboard, so the game waits (Pause On InActive); closed, the game goes on.
xdotool key Return
until_true '! window mirvak >/dev/null' 10 || fail "the alert did not close"
moving "$main" 10 || fail "the game stopped after the text file"

# SIGTERM ends the program as a quit does: battery RAM and settings written, status 0. (The
# battery RAM was also written when the text file came; only the quit writes it again.)
rm -f "$out/config/mirvak/snapshots/first.srm"
kill -TERM "$pid"
until_true "! kill -0 $pid 2>/dev/null" 20 || fail "SIGTERM did not end the program"
wait "$pid"
status=$?
pid=
[ "$status" = 0 ] || fail "exit status $status after SIGTERM"
[ -s "$out/config/mirvak/snapshots/first.srm" ] || fail "no battery RAM file after SIGTERM"
[ -s "$out/config/mirvak/_mrv_settings" ] || fail "no settings file after SIGTERM"

# No display: status 1 and one line that says so, no abort.
(cd "$out/carts" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin/mirvak" first.sfc) \
  >"$out/nodisplay.out" 2>"$out/nodisplay.err"
status=$?
[ "$status" = 1 ] || fail "exit status $status with no display"
[ ! -s "$out/nodisplay.out" ] || fail "output on stdout with no display"
[ "$(wc -l <"$out/nodisplay.err")" = 1 ] || fail "not one line with no display: $(cat "$out/nodisplay.err")"
grep -q "no display" "$out/nodisplay.err" || fail "the line does not say there is no display"
# The play script says so too and runs the cartridge headless.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM bash "$here/tools/play.sh" "$build" "$cart" \
  >"$out/play.out" 2>"$out/play.err"
status=$?
[ "$status" = 0 ] || fail "play.sh exit status $status with no display: $(cat "$out/play.err")"
grep -qi "no display" "$out/play.err" || fail "play.sh does not say there is no display"
grep -q "MIRVAK DEMO" "$out/play.out" "$out/play.err" || fail "play.sh did not run the cartridge"
echo "first run passed"

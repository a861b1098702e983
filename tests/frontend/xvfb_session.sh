#!/usr/bin/env bash
# A first session on a virtual X display with no window manager, driven by keys (xdotool): open
# the demo through the file panel, pause, save and load slot 1, full screen with Alt+F and back,
# open and close every window, quit with Escape; the settings must be written.
#   tests/frontend/xvfb_session.sh BUILD_DIR [OUT_DIR]   (starts Xvfb itself through xvfb-run)
# MIRVAK_SESSION_TIMEOUT_SCALE multiplies every time-out (a sanitizer build runs slower).
default_out="${1:-.}/xvfb-session"
. "$(dirname "$0")/xvfb_common.sh"
bin="$build/bin"
fail() {
  echo "FAILED: $*"
  shot "$out/failed.xwd"
  kill "$pid" 2>/dev/null
  sed -n 1,40p "$out/log.txt"
  exit 1
}

"$bin/mirvak" >"$out/log.txt" 2>&1 &
pid=$!
wait_keys Mirvak 15 || fail "no main window with the keyboard"

# Load Rom (Alt+O): the panel takes the keyboard; the path, Return.
key alt+o
wait_keys Open || fail "no open panel with the keyboard"
type_text "$bin/demo.sfc"
key Return
wait_shown "MIRVAK DEMO" 15 || fail "the demo did not start"
wait_keys "MIRVAK DEMO" || fail "the game's window does not have the keyboard"
moving "$out/run1.xwd" "$out/run2.xwd" || fail "the demo's picture does not move"

# Pause (Alt+P): the picture stands still.
key alt+p
still "$out/paused1.xwd" "$out/paused2.xwd" 5 || fail "the picture moves while paused"
# Slot 1: F1 saves, F6 loads; a load resets the console, so the game runs again.
key F1
until_true 5 test -f "$out/config/mirvak/snapshots/demo.000" || fail "slot 1 was not saved"
key F6
moving "$out/loaded1.xwd" "$out/loaded2.xwd" 5 || fail "the game did not run on after loading slot 1"

# Full screen and back with Alt+F.
key alt+f
full() { [ "$(size 'MIRVAK DEMO')" = "1024 768" ]; }
until_true 5 full || fail "Alt+F did not fill the screen: $(size 'MIRVAK DEMO')"
back() {
  local w h
  read -r w h <<<"$(size 'MIRVAK DEMO')"
  [ "${w:-0}" = 512 ] && [ "${h:-0}" -gt 448 ] && [ "$h" -lt 768 ]
}
key alt+f
until_true 5 back || fail "Alt+F did not come back: $(size 'MIRVAK DEMO')"

# Every window, each closed again: Rom Info (Alt+D) and the refresh-rate window close with
# Alt+W, the About box with Return, the key-assignment window with its Cancel button (its only
# way out), reached with Tab and pressed with Space while no label takes keys.
key alt+d
wait_keys "rom info" 5 || fail "no rom info window"
key alt+w
wait_gone "rom info" 5 || fail "rom info did not close"
# The menus by keyboard: Alt alone, then the arrows. Options > Other > Refresh Rate.
wait_keys "MIRVAK DEMO" 5 || fail "the keyboard did not come back to the game"
key alt Down Right Down Down Down Right Return
wait_keys "FullScreen - Refresh Rate" 5 || fail "no refresh-rate window"
key alt+w
wait_gone "FullScreen - Refresh Rate" 5 || fail "the refresh-rate window did not close"
# Options > Controls > Controller 1.
wait_keys "MIRVAK DEMO" 5 || fail "the keyboard did not come back to the game"
key alt Down Right Down Down Right Return
wait_keys "Mrv - Controller 1" 5 || fail "no key-assignment window"
# Alt+W asks it to close and it refuses: two Tabs later, each seen to move the focus (the
# window's picture changes), whatever Alt+W posted has been handled and the window is still there.
keys="Mrv - Controller 1"
key alt+w
for step in 1 2; do
  window_shot "$keys" "$out/keys1.xwd" || fail "the key-assignment window closed without Ok or Cancel"
  key Tab
  changed() { window_shot "$keys" "$out/keys2.xwd" && ! cmp -s "$out/keys1.xwd" "$out/keys2.xwd"; }
  until_true 5 changed || fail "Tab $step did not move the focus in the key-assignment window"
done
is_shown "$keys" || fail "the key-assignment window closed without Ok or Cancel"
key space
wait_gone "$keys" 5 || fail "Cancel did not close it"
# Help > About BeMrv.
wait_keys "MIRVAK DEMO" 5 || fail "the keyboard did not come back to the game"
key alt Left Down Return
wait_keys mirvak 5 || fail "no About box"
key Return
wait_gone mirvak 5 || fail "the About box did not close"
# Load Rom's panel again, closed with Escape.
wait_keys "MIRVAK DEMO" 5 || fail "the keyboard did not come back to the game"
key alt+o
wait_keys Open 5 || fail "no open panel"
key Escape
wait_gone Open 5 || fail "the open panel did not close"

# Escape quits; the settings are written on the way out.
wait_keys "MIRVAK DEMO" 5 || fail "the keyboard did not come back to the game"
key Escape
until_true 10 eval '! kill -0 "$pid" 2>/dev/null' || fail "Escape did not quit"
wait "$pid"
status=$?
[ "$status" = 0 ] || fail "exit status $status"
[ -s "$out/config/mirvak/_mrv_settings" ] || fail "no settings file"
echo "session passed"

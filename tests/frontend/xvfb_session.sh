#!/usr/bin/env bash
# A first session on a virtual X display with no window manager, driven by keys (tools/xkeys):
# open the demo through the file panel, pause, save and load slot 1, full screen with Alt+F and
# back, open and close every window, quit with Escape; the settings must be written.
#   tests/frontend/xvfb_session.sh BUILD_DIR [OUT_DIR]   (starts Xvfb itself through xvfb-run)
default_out="${1:-.}/xvfb-session"
. "$(dirname "$0")/xvfb_common.sh"
bin="$build/bin"
fail() {
  echo "FAILED: $*"
  k shot "$out/failed.ppm"
  kill "$pid" 2>/dev/null
  sed -n 1,40p "$out/log.txt"
  exit 1
}
same() { cmp -s "$1" "$2"; }

"$bin/mirvak" >"$out/log.txt" 2>&1 &
pid=$!
k wait Mirvak 15 sleep 500 || fail "no main window"

# Load Rom (Alt+O): the panel takes the keyboard; the path, Return.
k key alt+o wait Open 10 sleep 300 || fail "no open panel"
k type "$bin/demo.sfc" key Return || fail "typing"
k wait "MIRVAK DEMO" 15 || fail "the demo did not start"
k sleep 2500  # past the cartridge's information line

# Pause (Alt+P): the picture stands still.
k key alt+p sleep 400 shot "$out/paused1.ppm" sleep 400 shot "$out/paused2.ppm"
same "$out/paused1.ppm" "$out/paused2.ppm" || fail "the picture moves while paused"
# Slot 1: F1 saves, F6 loads; a load resets the console, so the game runs again.
k key F1
for i in $(seq 50); do [ -f "$out/config/mirvak/snapshots/demo.000" ] && break; sleep 0.1; done
[ -f "$out/config/mirvak/snapshots/demo.000" ] || fail "slot 1 was not saved"
k key F6 sleep 600 shot "$out/loaded1.ppm" sleep 400 shot "$out/loaded2.ppm"
same "$out/loaded1.ppm" "$out/loaded2.ppm" && fail "the game did not run on after loading slot 1"

# Full screen and back with Alt+F.
k key alt+f sleep 800
[ "$(k size 'MIRVAK DEMO')" = "1024 768" ] || fail "Alt+F did not fill the screen: $(k size 'MIRVAK DEMO')"
k key alt+f sleep 800
read -r w h <<<"$(k size 'MIRVAK DEMO')"
[ "$w" = 512 ] && [ "$h" -gt 448 ] && [ "$h" -lt 768 ] || fail "Alt+F did not come back: $w x $h"

# Every window, each closed again: Rom Info (Alt+D) and the refresh-rate window close with
# Alt+W, the About box with Return, the key-assignment window with its Cancel button (its only
# way out), reached with Tab and pressed with Space while no label takes keys.
k key alt+d wait "rom info" 5 || fail "no rom info window"
k key alt+w gone "rom info" 5 || fail "rom info did not close"
# The menus by keyboard: Alt alone, then the arrows. Options > Other > Refresh Rate.
k sleep 300 key alt key Down key Right key Down key Down key Down key Right key Return
k wait "FullScreen - Refresh Rate" 5 || fail "no refresh-rate window"
k key alt+w gone "FullScreen - Refresh Rate" 5 || fail "the refresh-rate window did not close"
# Options > Controls > Controller 1.
k sleep 300 key alt key Down key Right key Down key Down key Right key Return
k wait "Mrv - Controller 1" 5 || fail "no key-assignment window"
k key alt+w sleep 300 wait "Mrv - Controller 1" 1 || fail "the key-assignment window closed without Ok or Cancel"
k key Tab key Tab sleep 200 key space gone "Mrv - Controller 1" 5 || fail "Cancel did not close it"
# Help > About BeMrv.
k sleep 300 key alt key Left key Down key Return
k wait mirvak 5 || fail "no About box"
k key Return gone mirvak 5 || fail "the About box did not close"
# Load Rom's panel again, closed with Escape.
k sleep 300 key alt+o wait Open 5 sleep 300 key Escape gone Open 5 || fail "the open panel did not close"

# Escape quits; the settings are written on the way out.
k sleep 300 key Escape
for i in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "Escape did not quit"
wait "$pid"
status=$?
[ "$status" = 0 ] || fail "exit status $status"
[ -s "$out/config/mirvak/_mrv_settings" ] || fail "no settings file"
echo "session passed"

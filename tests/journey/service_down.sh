#!/usr/bin/env bash
# The service down when the program starts: the Sign On window still opens, a sign-on attempt
# gives the warning line and an alert that says why, and the window keeps answering (it takes more typing and closes, which
# ends the program with status 0). The service's address is a loopback port nobody listens on.
# Usage: service_down.sh <quev> <out-dir>
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/lib.sh"
QUEV=${1:?usage: service_down.sh <quev> <out-dir>}
OUT=$(mkdir -p "${2:?}" && cd "$2" && pwd)
WORK=$(mktemp -d)
rm -f "$OUT"/*.png "$OUT"/quev-*.log
cleanup() {
  stop_quev
  stop_desktop
  rm -rf "$WORK"
}
trap cleanup EXIT

# A port that was free a moment ago and is closed now.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
down=http://127.0.0.1:$port
start_desktop "$WORK"
export XDG_CONFIG_HOME=$WORK/config QUEV_SERVICE_URL=$down QUEV_REGION_CONFIG_URL=$down/config QUEV_WEB_URL=$down
export QUEV_CHAT_SERVICE_DID="did:web:127.0.0.1%3A$port" QUEV_MODERATION_SERVICE_DID="did:web:127.0.0.1%3A$port"
mkdir -p "$XDG_CONFIG_HOME"

step "starting with the service down"
start_quev "$OUT/quev-1.log"
sign_on=$(window "Sign On")
sleep 1
shot "$sign_on" "$OUT/01-sign-on.png"
type_text "$sign_on" "alice.test"
key "$sign_on" Tab
type_text "$sign_on" "app-pass-1234"
key "$sign_on" Return
warned() { grep -q ' WARN .*failure' "$OUT/quev-1.log"; }
eventually warned || fail "no warning line after the sign-on attempt; the log: $(cat "$OUT/quev-1.log")"
has_window "Sign On" || fail "the Sign On window went away"
# The alert that tells why; its OK leaves the Sign On window as it was.
alert=$(window "Alert: Sign On")
shot "$alert" "$OUT/02-alert.png"
click_at "$alert" 106 70
eventually no_window "Alert: Sign On" || fail "OK did not close the alert"
shot "$sign_on" "$OUT/02-after-attempt.png"

step "the window still answers"
before=$(md5sum <"$OUT/02-after-attempt.png")
type_text "$sign_on" "5678"
changed() { shot "$sign_on" "$OUT/03-typed.png" && [ "$(md5sum <"$OUT/03-typed.png")" != "$before" ]; }
eventually changed || fail "typing into the Sign On window changed nothing on the screen"
# The close box at the right end of the title bar.
click_at "$sign_on" 196 13
wait_quev_end || fail "closing the only window did not end the program"
[ "$QUEV_STATUS" -eq 0 ] || fail "the program ended with status $QUEV_STATUS"
step "passed"

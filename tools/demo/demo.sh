#!/usr/bin/env bash
# The local demo (`make demo`): builds the client and the demo's chat service, starts a seeded
# world on 127.0.0.1 (start-world.sh), prints the screen name and password to sign on with, and
# runs the client pointed at it. When the client ends (its last window closed, or Ctrl-C),
# everything the demo started is stopped. One demo runs at a time on a checkout.
# Usage: demo.sh [--no-client]   (--no-client: only the world, until Ctrl-C)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
. "$ROOT/tests/integration/common.sh"
BUILD=${QUEV_DEMO_BUILD:-$ROOT/build/demo}
STATE=$BUILD/world
client=yes
case "${1:-}" in
  --no-client) client=no ;;
  "") ;;
  *) echo "usage: demo.sh [--no-client]" >&2; exit 2 ;;
esac

mkdir -p "$BUILD"
# The lock is held as long as this script runs; no child keeps it (9>&- below), so a demo that
# was killed outright does not lock out the next one.
exec 9>>"$BUILD/demo.lock"
if ! flock -n 9; then
  echo "demo: a demo is already running (pid $(cat "$BUILD/demo.pid" 2>/dev/null || echo '?')); stop it first" >&2
  exit 1
fi
echo $$ >"$BUILD/demo.pid"

"$ROOT/scripts/setup.sh"
"$ROOT/tests/integration/install.sh"
export CCACHE_BASEDIR=$ROOT
[ -f "$BUILD/build.ninja" ] ||
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUEV_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target quev demo_chat_service

stop() {
  trap - EXIT INT TERM
  echo "demo: stopping the local network" >&2
  stop_pidfile "$STATE/pids/keyring.pid" 5 gnome-keyring-daemon
  stop_pidfile "$STATE/pids/bus.pid" 5 dbus-daemon
  "$ROOT/tools/demo/stop-world.sh" "$STATE" 9>&-
  rm -f "$BUILD/demo.pid"
}
trap stop EXIT
trap 'exit 130' INT TERM

echo "demo: starting the local network (first run: installs it, a few minutes)" >&2
"$ROOT/tools/demo/start-world.sh" "$STATE" "$BUILD/tests/integration/demo_chat_service" >/dev/null 9>&-
. "$STATE/world.env"

cat <<EOF

  Sign on with
    Screen name: $DEMO_HANDLE
    Password:    $DEMO_APP_PASSWORD   (an app password; the account's own is $DEMO_ACCOUNT_PASSWORD)

  The world's addresses are in $STATE/world.env; its logs in $STATE/logs.
  Ctrl-C or closing the last window stops it all.

EOF

if [ $client = no ]; then
  echo "demo: running without the client; Ctrl-C stops it" >&2
  while :; do sleep 1 9>&-; done
fi
# A configuration directory of the demo's own, new with every world: the session it saves names
# this throw-away network, and must not replace the user's.
rm -rf "$STATE/config"
mkdir -p "$STATE/config"
# A keychain of its own too: signing on stores the screen name and password there, and the demo's
# must not replace what the user's own sign-on stored. A private session bus with an unlocked
# keyring in the world's directory; without gnome-keyring the client only logs that it could not
# store them.
if command -v gnome-keyring-daemon >/dev/null && command -v dbus-daemon >/dev/null; then
  rm -rf "$STATE/keyrings" && mkdir -p "$STATE/keyrings"
  # The last demo's address must not pass for this one's (the daemon's shell empties the file a moment later).
  rm -f "$STATE/bus"
  dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$STATE/bus" >/dev/null 2>&1 9>&- &
  echo $! >"$STATE/pids/bus.pid"
  for ((i = 0; i < 100; i++)); do [ -s "$STATE/bus" ] && break; sleep 0.05; done
  export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$STATE/bus")
  printf 'quev-demo' | XDG_DATA_HOME=$STATE/keyrings \
    gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 9>&- &
  echo $! >"$STATE/pids/keyring.pid"
  # Up to five seconds for it to own its name; a client asking earlier would have the bus start
  # another keyring, which prompts for a password.
  for ((i = 0; i < 50; i++)); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true' && break
    sleep 0.1
  done
fi
XDG_CONFIG_HOME=$STATE/config "$BUILD/src/bin/quev/quev" 9>&- || true

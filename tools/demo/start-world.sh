#!/usr/bin/env bash
# Starts the demo's world on 127.0.0.1: the local network (tests/integration/start.sh) seeded with
# a small world (tests/integration/devnet/seed.mjs), and the chat service the PDS proxies chat to.
# Usage: start-world.sh <state-dir> <demo_chat_service binary>
# Leaves in <state-dir>, beside what start.sh leaves there: world.json (the seeded accounts and
# conversations), chat.json (the chat service's DID and URL) and world.env, the assignments that
# point the client at all of it (QUEV_*) and the account to sign on with (DEMO_*). stop-world.sh
# stops it all. Leftovers of an earlier run in the same state directory are stopped first.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
HARNESS=$HERE/../../tests/integration
. "$HARNESS/common.sh"
STATE=$(mkdir -p "${1:?usage: start-world.sh <state-dir> <demo_chat_service>}" && cd "$1" && pwd)
CHAT_BIN=${2:?usage: start-world.sh <state-dir> <demo_chat_service>}

"$HERE/stop-world.sh" "$STATE"
rm -f "$STATE/world.json" "$STATE/chat.json" "$STATE/world.env"
fail() { # message [log file]
  echo "start-world: $1" >&2
  [ -z "${2:-}" ] || tail -n 40 "$2" >&2
  "$HERE/stop-world.sh" "$STATE"
  exit 1
}
trap 'fail "interrupted"' INT TERM

"$HARNESS/start.sh" "$STATE" >/dev/null || fail "the local network did not start"
use_node22
(cd "$DEVENV_HOME" && DEVNET_PACKAGES=$DEVENV_HOME DEVNET_EGRESS_LOG=$STATE/logs/egress.log \
  node --require "$HARNESS/devnet/loopback-guard.cjs" "$HARNESS/devnet/seed.mjs" \
  "$STATE/network.json" "$STATE/world.json") >"$STATE/logs/seed.log" 2>&1 ||
  fail "seeding failed" "$STATE/logs/seed.log"

plc=$(node -p 'require(process.argv[1]).plc.url' "$STATE/network.json")
# Its own session, like the network's: a terminal's Ctrl-C reaches the client, and stop-world.sh
# ends this by pid.
setsid "$CHAT_BIN" "$plc" "$STATE/world.json" "$STATE/chat.json" </dev/null >"$STATE/logs/chat.log" 2>&1 &
echo $! >"$STATE/pids/chat.pid"
for ((i = 0; i < 200; i++)); do
  [ -f "$STATE/chat.json" ] && break
  alive "$(cat "$STATE/pids/chat.pid")" || fail "the chat service died" "$STATE/logs/chat.log"
  sleep 0.05
done
[ -f "$STATE/chat.json" ] || fail "the chat service did not come up in 10 s" "$STATE/logs/chat.log"

node - "$STATE" >"$STATE/world.env" <<'JS'
const state = process.argv[2]
const network = require(`${state}/network.json`)
const chat = require(`${state}/chat.json`)
const { user } = require(`${state}/world.json`)
const quote = (v) => `'${String(v).replaceAll("'", "'\\''")}'`
const vars = {
  QUEV_SERVICE_URL: network.pds.url,
  QUEV_CHAT_SERVICE_DID: chat.did,
  QUEV_MODERATION_SERVICE_DID: network.moderation.did,
  QUEV_REGION_CONFIG_URL: `${chat.url}/config`,
  QUEV_WEB_URL: chat.url,
  DEMO_HANDLE: user.handle,
  DEMO_DID: user.did,
  DEMO_APP_PASSWORD: user.appPassword,
  DEMO_ACCOUNT_PASSWORD: user.password,
}
for (const [name, value] of Object.entries(vars)) console.log(`export ${name}=${quote(value)}`)
JS
cat "$STATE/world.env"

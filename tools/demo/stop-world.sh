#!/usr/bin/env bash
# Stops what start-world.sh started in <state-dir>: the chat service, then the network.
# Does nothing when nothing runs. Usage: stop-world.sh <state-dir>
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../../tests/integration/common.sh"
STATE=${1:?usage: stop-world.sh <state-dir>}
[ -d "$STATE" ] || exit 0

rm -f "$STATE/world.env" "$STATE/chat.json"
stop_pidfile "$STATE/pids/chat.pid" 10 demo_chat_service
"$HARNESS_SRC/stop.sh" "$STATE"

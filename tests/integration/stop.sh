#!/usr/bin/env bash
# Stops the network start.sh started in <state-dir>, by the pids it recorded there.
# Does nothing when nothing runs. Usage: stop.sh <state-dir>
set -uo pipefail
. "$(dirname "$0")/common.sh"
STATE=${1:?usage: stop.sh <state-dir>}
[ -d "$STATE" ] || exit 0

rm -f "$STATE/network.json" "$STATE/network.env"
# The network first: it flushes to the databases while closing.
stop_pidfile "$STATE/pids/network.pid" 20 network.mjs
stop_pidfile "$STATE/pids/redis.pid" 10 redis-server
# SIGINT is PostgreSQL's fast shutdown; its own pid file names the server.
pgdata=$(cat "$STATE/pgdata" 2>/dev/null) &&
  [ -f "$pgdata/postmaster.pid" ] && stop_pid "$(head -n1 "$pgdata/postmaster.pid")" 20 postgres INT
exit 0

#!/usr/bin/env bash
# Starts a local AT Protocol network with fresh state, bound to 127.0.0.1 only:
# PostgreSQL, Redis and one Node process running the PLC directory, PDS, AppView and moderation
# service, all on free ports. Usage: start.sh <state-dir>
# Leaves in <state-dir>: pids/ (what stop.sh stops), logs/, network.json (addresses and service
# DIDs, printed too) and network.env (the main ones as shell assignments, QUEV_* for the client).
# Leftovers of an earlier run in the same state directory are stopped first.
set -euo pipefail
. "$(dirname "$0")/common.sh"
STATE=$(mkdir -p "${1:?usage: start.sh <state-dir>}" && cd "$1" && pwd)

"$HARNESS_SRC/install.sh"
touch "$NODE_HOME/.installed" "$DEVENV_HOME/.installed" # in use: see install.sh
"$HARNESS_SRC/stop.sh" "$STATE"
use_node22

PIDS=$STATE/pids LOGS=$STATE/logs
rm -rf "$STATE/tmp" "$LOGS"
mkdir -p "$PIDS" "$LOGS" "$STATE/tmp" "$STATE/redis"

fail() { # message [log file]
  echo "start: $1" >&2
  [ -z "${2:-}" ] || tail -n 40 "$2" >&2
  "$HARNESS_SRC/stop.sh" "$STATE"
  exit 1
}
trap 'fail "interrupted"' INT TERM

free_port() {
  node -e 'const s = require("net").createServer().listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close() })'
}

# PostgreSQL refuses a data directory its user cannot reach; root's checkouts often live where the
# postgres user cannot, so root keeps the cluster in a private directory under /tmp instead.
PGDATA=$STATE/pg
if [ "$(id -u)" -eq 0 ] && ! runuser -u postgres -- test -x "$STATE"; then
  PGDATA=/tmp/quev-devnet-pg-$(echo "$STATE" | sha256sum | cut -c1-16)
fi
echo "$PGDATA" >"$STATE/pgdata"
if [ ! -f "$PGDATA/PG_VERSION" ]; then
  rm -rf "$PGDATA" && mkdir -p "$PGDATA" && chmod 700 "$PGDATA"
  [ "$(id -u)" -ne 0 ] || chown postgres:postgres "$PGDATA"
  (cd / && as_pg "$PGBIN/initdb" -D "$PGDATA" -U devnet --auth=trust -E UTF8) >"$LOGS/initdb.log" 2>&1 ||
    fail "initdb failed" "$LOGS/initdb.log"
fi
PG_PORT=$(free_port)
# No Unix socket: TCP on loopback only. Durability is pointless for a throw-away network.
(cd / && as_pg "$PGBIN/pg_ctl" -D "$PGDATA" -l "$PGDATA/server.log" -w -t 60 start -o \
  "-c listen_addresses=127.0.0.1 -p $PG_PORT -c unix_socket_directories= -c fsync=off \
   -c synchronous_commit=off -c full_page_writes=off -c max_connections=200") >/dev/null ||
  fail "PostgreSQL did not start" "$PGDATA/server.log"
psql "postgresql://devnet@127.0.0.1:$PG_PORT/postgres" -qX -v ON_ERROR_STOP=1 \
  -c 'drop database if exists devnet' -c 'create database devnet' >"$LOGS/psql.log" 2>&1 ||
  fail "could not create the database" "$LOGS/psql.log"

REDIS_PORT=$(free_port)
redis-server --bind 127.0.0.1 --port "$REDIS_PORT" --save '' --appendonly no --daemonize yes \
  --pidfile "$PIDS/redis.pid" --dir "$STATE/redis" --logfile "$LOGS/redis.log" </dev/null
timeout 10 bash -c "until redis-cli -h 127.0.0.1 -p $REDIS_PORT ping >/dev/null 2>&1; do sleep 0.1; done" ||
  fail "Redis did not start" "$LOGS/redis.log"

INFO=$STATE/network.json
rm -f "$INFO" "$INFO.tmp" "$STATE/network.env"
(
  cd "$DEVENV_HOME"
  export TMPDIR=$STATE/tmp DEVNET_PACKAGES=$DEVENV_HOME DEVNET_INFO=$INFO DEVNET_EGRESS_LOG=$LOGS/egress.log
  export DB_POSTGRES_URL=postgresql://devnet@127.0.0.1:$PG_PORT/devnet REDIS_HOST=127.0.0.1:$REDIS_PORT
  export LOG_ENABLED=true LOG_LEVEL=${LOG_LEVEL:-info} LOG_DESTINATION=$LOGS/services.log NODE_ENV=development
  # Its own session: a terminal's Ctrl-C or the test runner's process group must not cut it down
  # half-way; stop.sh ends it by pid.
  exec setsid node --require "$HARNESS_SRC/devnet/loopback-guard.cjs" "$HARNESS_SRC/devnet/network.mjs" \
    </dev/null >"$LOGS/network.log" 2>&1
) &
network_pid=$!
echo $network_pid >"$PIDS/network.pid"

# network.mjs writes the file once every service answers (about 10 s).
for ((i = 0; i < 1200; i++)); do
  [ -f "$INFO" ] && break
  alive $network_pid || fail "the network process died" "$LOGS/network.log"
  sleep 0.1
done
[ -f "$INFO" ] || fail "the network did not come up in 120 s" "$LOGS/network.log"

# The same values as shell assignments (quoted), for scripts and for running the client by hand.
node - "$INFO" >"$STATE/network.env" <<'JS'
const n = require(process.argv[2])
const quote = (v) => `'${String(v).replaceAll("'", "'\\''")}'`
const vars = {
  QUEV_SERVICE_URL: n.pds.url,
  QUEV_MODERATION_SERVICE_DID: n.moderation.did,
  DEVNET_PDS_DID: n.pds.did,
  DEVNET_APPVIEW_URL: n.appview.url,
  DEVNET_MODERATION_URL: n.moderation.url,
  DEVNET_HANDLE_DOMAIN: n.handleDomain,
}
for (const [name, value] of Object.entries(vars)) console.log(`${name}=${quote(value)}`)
JS
cat "$INFO"

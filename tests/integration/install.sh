#!/usr/bin/env bash
# Installs the local AT Protocol network the integration tests run against: Node 22 (published
# on npm as a binary package) and @atproto/dev-env, both pinned with their integrity hashes by
# the lock files beside this script. Installs into the cache directory (see common.sh) and does
# nothing when that lock file's install is already there. Concurrent runs wait for each other.
set -euo pipefail
. "$(dirname "$0")/common.sh"

installed && exit 0

for tool in npm flock sha256sum; do
  command -v "$tool" >/dev/null || { echo "install: $tool is missing (run scripts/setup.sh)" >&2; exit 1; }
done
[ -x "$PGBIN/postgres" ] && command -v redis-server >/dev/null ||
  { echo "install: postgresql and redis-server are missing (run scripts/setup.sh)" >&2; exit 1; }

mkdir -p "$CACHE_ROOT"
exec 9>"$CACHE_ROOT/install.lock"
flock 9
installed && exit 0 # another run finished it while we waited

# npm ci into a fresh directory; the marker written last makes a half-done install invisible.
npm_ci() { # source-dir target-dir log-name
  local log=$CACHE_ROOT/$3.log
  rm -rf "$2"
  mkdir -p "$2"
  cp "$1/package.json" "$1/package-lock.json" "$2/"
  if ! (cd "$2" && npm ci --no-audit --no-fund) >"$log" 2>&1; then
    echo "install: npm ci failed in $2; last lines of $log:" >&2
    tail -n 30 "$log" >&2
    exit 1
  fi
}

t0=$SECONDS
if [ ! -f "$NODE_HOME/.installed" ]; then
  echo "install: Node 22 into $NODE_HOME" >&2
  npm_ci "$HARNESS_SRC/node" "$NODE_HOME" install-node
  "$NODE_BIN" --version >/dev/null
  touch "$NODE_HOME/.installed"
fi

use_node22
if [ ! -f "$DEVENV_HOME/.installed" ]; then
  # better-sqlite3 has no reachable prebuilt binary here and compiles from source (about 80 s).
  echo "install: @atproto/dev-env into $DEVENV_HOME (a few minutes the first time)" >&2
  npm_ci "$HARNESS_SRC/devnet" "$DEVENV_HOME" install-devenv
  (cd "$DEVENV_HOME" && node -e "new (require('better-sqlite3'))(':memory:'); require('sharp')")
  touch "$DEVENV_HOME/.installed"
fi
echo "install: done in $((SECONDS - t0)) s" >&2

# Installs for other lock files that no start has used for a week go (start.sh touches the marker).
find "$CACHE_ROOT" -mindepth 2 -maxdepth 2 -name .installed -mtime +7 -printf '%h\n' |
  while read -r old; do rm -rf "$old"; done

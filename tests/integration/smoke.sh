#!/usr/bin/env bash
# Checks that the network start.sh started answers as the tests expect: the PDS describes itself
# with the DID and handle domain network.json names, the AppView and the moderation service are
# healthy, and nothing tried to reach beyond this machine. Usage: smoke.sh <state-dir>
set -euo pipefail
STATE=${1:?usage: smoke.sh <state-dir>}
INFO=$STATE/network.json
[ -f "$INFO" ] || { echo "smoke: $INFO is missing: the network is not running" >&2; exit 1; }
field() { python3 -c 'import functools, json, sys; print(functools.reduce(lambda v, k: v[k], sys.argv[2:], json.load(open(sys.argv[1]))))' "$INFO" "$@"; }
get() { curl -sS --fail-with-body --max-time 20 "$1"; }

pds=$(field pds url)
described=$(get "$pds/xrpc/com.atproto.server.describeServer")
python3 - "$described" "$(field pds did)" "$(field handleDomain)" <<'PY'
import json, sys
body, did, domain = json.loads(sys.argv[1]), sys.argv[2], sys.argv[3]
assert body["did"] == did, f"describeServer names {body['did']}, network.json {did}"
assert domain in body["availableUserDomains"], f"{domain} not in {body['availableUserDomains']}"
assert body["inviteCodeRequired"] is False, "accounts need invite codes"
PY
for service in appview moderation; do
  get "$(field $service url)/xrpc/_health" >/dev/null
done
if [ -s "$STATE/logs/egress.log" ]; then
  echo "smoke: the network tried to leave the machine:" >&2
  cat "$STATE/logs/egress.log" >&2
  exit 1
fi
echo "smoke: PDS $pds answers"

#!/usr/bin/env bash
# Checks that the network start.sh started answers as the tests expect: the PDS describes itself
# with the DID and handle domain the start named, the AppView and the moderation service are
# healthy, and nothing tried to reach beyond this machine. Usage: smoke.sh <state-dir>
set -euo pipefail
STATE=${1:?usage: smoke.sh <state-dir>}
[ -f "$STATE/network.env" ] || { echo "smoke: $STATE/network.env is missing: the network is not running" >&2; exit 1; }
. "$STATE/network.env"
get() { curl -sS --fail-with-body --max-time 20 "$1"; }

described=$(get "$QUEV_SERVICE_URL/xrpc/com.atproto.server.describeServer")
python3 - "$described" "$DEVNET_PDS_DID" "$DEVNET_HANDLE_DOMAIN" <<'PY'
import json, sys
body, did, domain = json.loads(sys.argv[1]), sys.argv[2], sys.argv[3]
assert body["did"] == did, f"describeServer names {body['did']}, the start {did}"
assert domain in body["availableUserDomains"], f"{domain} not in {body['availableUserDomains']}"
assert body["inviteCodeRequired"] is False, "accounts need invite codes"
PY
get "$DEVNET_APPVIEW_URL/xrpc/_health" >/dev/null
get "$DEVNET_MODERATION_URL/xrpc/_health" >/dev/null
if [ -s "$STATE/logs/egress.log" ]; then
  echo "smoke: the network tried to leave the machine:" >&2
  cat "$STATE/logs/egress.log" >&2
  exit 1
fi
echo "smoke: PDS $QUEV_SERVICE_URL answers"

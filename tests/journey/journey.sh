#!/usr/bin/env bash
# The whole program as a user meets it, against the demo's world on the running local network:
# the real `quev` on a display of its own, driven with xdotool, looked at with screenshots.
#   sign on by typing into the Sign On window; the Buddy List shows the seeded groups; a feed
#   window and a conversation window open on double-clicks; a post and a message are sent with
#   Enter and show in their logs (and reach the service); a selected post is liked and its like
#   icon turns red; the program, started again, resumes the session straight to the Buddy List;
#   logging out through the confirm brings back the Sign On window.
# Every step leaves a screenshot in <out-dir>; the program's log is <out-dir>/quev-*.log.
# Usage: journey.sh <network state dir> <quev> <demo_chat_service> <out-dir>
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
HARNESS=$HERE/../integration
. "$HARNESS/common.sh"
. "$HERE/lib.sh"
STATE=${1:?usage: journey.sh <network state dir> <quev> <demo_chat_service> <out-dir>}
QUEV=${2:?} CHAT_BIN=${3:?}
OUT=$(mkdir -p "${4:?}" && cd "$4" && pwd)
[ -f "$STATE/network.json" ] || fail "$STATE/network.json is missing: the local network is not running"
WORK=$(mktemp -d)
rm -f "$OUT"/*.png "$OUT"/quev-*.log

cleanup() {
  stop_quev
  [ -z "${CHAT_PID:-}" ] || { kill "$CHAT_PID" 2>/dev/null; wait "$CHAT_PID" 2>/dev/null || true; }
  stop_desktop
  rm -rf "$WORK"
}
trap cleanup EXIT

# --- the demo's world, as `make demo` seeds it ----------------------------------------------------
step "seeding the world"
use_node22
suffix=j$(od -An -N4 -tx4 /dev/urandom | tr -d ' ')
(cd "$DEVENV_HOME" && DEVNET_PACKAGES=$DEVENV_HOME DEVNET_EGRESS_LOG=$STATE/logs/egress.log \
  node --require "$HARNESS/devnet/loopback-guard.cjs" "$HARNESS/devnet/seed.mjs" \
  "$STATE/network.json" "$WORK/world.json" "$suffix") >"$OUT/seed.log" 2>&1 || fail "seeding: $(tail -5 "$OUT/seed.log")"
json() { node -p "const v = require('$1'); $2"; }
PLC=$(json "$STATE/network.json" 'v.plc.url')
PDS=$(json "$STATE/network.json" 'v.pds.url')
HANDLE=$(json "$WORK/world.json" 'v.user.handle')
DID=$(json "$WORK/world.json" 'v.user.did')
PASSWORD=$(json "$WORK/world.json" 'v.user.appPassword')
ACCOUNT_PASSWORD=$(json "$WORK/world.json" 'v.user.password')
ALEX=$(json "$WORK/world.json" 'v.profiles.find((p) => p.handle.startsWith("alex")).displayName')

"$CHAT_BIN" "$PLC" "$WORK/world.json" "$WORK/chat.json" >"$OUT/chat.log" 2>&1 &
CHAT_PID=$!
eventually test -s "$WORK/chat.json" || fail "the chat service did not start: $(cat "$OUT/chat.log")"
CHAT_DID=$(json "$WORK/chat.json" 'v.did')
CHAT_URL=$(json "$WORK/chat.json" 'v.url')

start_desktop "$WORK"
export XDG_CONFIG_HOME=$WORK/config QUEV_SERVICE_URL=$PDS QUEV_CHAT_SERVICE_DID=$CHAT_DID
export QUEV_MODERATION_SERVICE_DID=$(json "$STATE/network.json" 'v.moderation.did')
export QUEV_REGION_CONFIG_URL=$CHAT_URL/config QUEV_WEB_URL=$CHAT_URL
mkdir -p "$XDG_CONFIG_HOME"

# What the service holds, asked as the user through the PDS (curl; the answer's JSON to stdout).
TOKEN=$(curl -sS --fail -H 'content-type: application/json' \
  -d "{\"identifier\":\"$HANDLE\",\"password\":\"$ACCOUNT_PASSWORD\"}" \
  "$PDS/xrpc/com.atproto.server.createSession" | node -p 'JSON.parse(require("fs").readFileSync(0)).accessJwt')
ask() { # method?query [atproto-proxy]
  curl -sS --fail -H "authorization: Bearer $TOKEN" ${2:+-H "atproto-proxy: $2"} "$PDS/xrpc/$1"
}
own_post_says() { ask "app.bsky.feed.getAuthorFeed?actor=$DID&limit=20" | grep -qF "\"text\":\"$1\""; }
chat_message_says() { ask "chat.bsky.convo.getMessages?convoId=$1&limit=20" "$CHAT_DID#bsky_chat" | grep -qF "\"text\":\"$2\""; }

# --- sign on ---------------------------------------------------------------------------------------
step "signing on as $HANDLE"
start_quev "$OUT/quev-1.log"
sign_on=$(window "Sign On")
place "$sign_on" 0 0
sleep 1
shot "$sign_on" "$OUT/01-sign-on.png"
# The screen name field has the focus when the window opens; Tab moves to the password.
type_text "$sign_on" "$HANDLE"
key "$sign_on" Tab
type_text "$sign_on" "$PASSWORD"
key "$sign_on" Return

# --- the Buddy List --------------------------------------------------------------------------------
buddies=$(window "Buddy List")
eventually no_window "Sign On" || fail "the Sign On window stayed open after signing on"
place "$buddies" 0 0
# The list is inside the tab's sunken frame, left of the scroll bar (logical pixels).
LIST_X=15 LIST_Y=58 LIST_W=133 LIST_H=340
# Groups, top to bottom: Feeds with Mutuals, Chats with the two conversations, Buddies with those
# online, Offline (closed): at least nine lines once every answer is in.
buddy_lines() { shot "$buddies" "$WORK/buddies.png"; text_lines "$WORK/buddies.png" $LIST_X $LIST_Y $LIST_W $LIST_H; }
enough_buddy_lines() { [ "$(buddy_lines | wc -l)" -ge "$1" ]; }
if ! eventually enough_buddy_lines 9; then
  shot "$buddies" "$OUT/02-buddy-list.png"
  fail "the Buddy List shows $(buddy_lines | wc -l) lines, not the seeded groups (Feeds, Chats, Buddies, Offline)"
fi
sleep 2  # the last answers
shot "$buddies" "$OUT/02-buddy-list.png"
mapfile -t lines < <(text_lines "$OUT/02-buddy-list.png" $LIST_X $LIST_Y $LIST_W $LIST_H)
step "the Buddy List shows ${#lines[@]} lines at y = ${lines[*]}"
# Feeds, Mutuals, Chats, the conversation with Alex (the newest), the one with Sam, Buddies and
# the buddies online, Offline (closed).
MUTUALS_Y=${lines[1]} ALEX_CHAT_Y=${lines[3]}

# --- a feed window: a post with Enter, a like --------------------------------------------------------
step "opening the Mutuals feed"
click_at "$buddies" 50 "$MUTUALS_Y" 2
feed=$(window "Mutuals Feed")
place "$feed" 190 0
# The log's box, the like button's icon and the editor (logical pixels in the 300 x 300 window).
LOG_X=8 LOG_Y=34 LOG_W=270 LOG_H=138
LIKE_X=8 LIKE_Y=179 LIKE_W=12 LIKE_H=12
EDITOR_X=150 EDITOR_Y=230
log_lines() { shot "$1" "$WORK/log.png"; text_lines "$WORK/log.png" $LOG_X $LOG_Y $LOG_W $LOG_H | wc -l; }
log_has_lines() { [ "$(log_lines "$1")" -ge "$2" ]; }
eventually log_has_lines "$feed" 1 || fail "the Mutuals feed shows no posts"
sleep 1
shot "$feed" "$OUT/03-feed.png"
before=$(log_lines "$feed")

step "posting from the feed window"
click_at "$feed" $EDITOR_X $EDITOR_Y
type_text "$feed" "Posted from the journey $suffix"
shot "$feed" "$OUT/04-feed-typing.png"
key "$feed" Return
eventually own_post_says "Posted from the journey $suffix" || fail "the post did not reach the service"
eventually log_has_lines "$feed" $((before + 1)) || fail "the post did not show in the feed window's log"
shot "$feed" "$OUT/05-feed-posted.png"

step "liking the first post"
click_at "$feed" 40 "$(shot "$feed" "$WORK/log.png"; text_lines "$WORK/log.png" $LOG_X $LOG_Y $LOG_W $LOG_H | head -n1)"
shot "$feed" "$OUT/06-feed-selected.png"
[ "$(pixels_of "$OUT/06-feed-selected.png" $LIKE_X $LIKE_Y $LIKE_W $LIKE_H '#FF0000')" -eq 0 ] ||
  fail "the like icon is red before the like"
click_at "$feed" $((LIKE_X + 6)) $((LIKE_Y + 6))
like_red() { shot "$feed" "$OUT/07-feed-liked.png" && [ "$(pixels_of "$OUT/07-feed-liked.png" $LIKE_X $LIKE_Y $LIKE_W $LIKE_H '#FF0000')" -gt 10 ]; }
eventually like_red || fail "the like icon did not turn red"

# --- a conversation: a message with Enter ---------------------------------------------------------
step "opening the conversation with $ALEX"
click_at "$buddies" 50 "$ALEX_CHAT_Y" 2
convo=$(window "$ALEX's Chat")
place "$convo" 190 310
eventually log_has_lines "$convo" 4 || fail "the conversation shows fewer than its four messages"
shot "$convo" "$OUT/08-conversation.png"
before=$(log_lines "$convo")
click_at "$convo" $EDITOR_X $EDITOR_Y
type_text "$convo" "Sent from the journey $suffix"
key "$convo" Return
eventually chat_message_says demo-convo-alex "Sent from the journey $suffix" ||
  fail "the message did not reach the chat service"
eventually log_has_lines "$convo" $((before + 1)) || fail "the message did not show in the conversation's log"
shot "$convo" "$OUT/09-conversation-sent.png"
xdotool windowmove "$feed" 0 0 >/dev/null 2>&1 || true
import -window root "$OUT/10-desktop.png"

# --- started again, the session resumes -------------------------------------------------------------
step "ending the program and starting it again"
stop_quev
start_quev "$OUT/quev-2.log"
buddies=$(window "Buddy List")
has_window "Sign On" && fail "the Sign On window opened although the session was stored"
place "$buddies" 0 0
eventually enough_buddy_lines 9 || fail "the resumed Buddy List shows $(buddy_lines | wc -l) lines"
shot "$buddies" "$OUT/11-resumed.png"

# --- log out --------------------------------------------------------------------------------------
step "logging out"
click_at "$buddies" 166 437
confirm=$(window "Log out?")
place "$confirm" 200 100
sleep 0.5
shot "$confirm" "$OUT/12-log-out-confirm.png"
click_at "$confirm" 134 70
sign_on=$(window "Sign On")
eventually no_window "Buddy List" || fail "the Buddy List stayed open after logging out"
place "$sign_on" 0 0
sleep 0.5
shot "$sign_on" "$OUT/13-signed-off.png"
click_at "$sign_on" 196 13
wait_quev_end || fail "closing the Sign On window did not end the program"
[ "$QUEV_STATUS" -eq 0 ] || fail "the program ended with status $QUEV_STATUS"
step "passed; screenshots in $OUT"

#!/usr/bin/env bash
# The whole program as a user meets it, against the demo's world on the running local network:
# the real `quev` on a display of its own, driven with xdotool, looked at with screenshots.
#   sign on by typing into the Sign On window; the Buddy List shows the seeded groups; a feed
#   window and a conversation window open on double-clicks; a post and a message are sent with
#   Enter and show in their logs (and reach the service); a message in Japanese, Korean, Chinese
#   and an emoji shows as glyphs, not boxes; a selected post is liked and its like icon turns
#   red; logging out through the confirm brings back the Sign On window; a wrong password there
#   shows the service's reason in an alert above it, and after OK the right one signs on again;
#   ended, the program started anew resumes the session straight to the Buddy List.
# Every step leaves a screenshot in <out-dir>; the program's log is <out-dir>/quev-*.log.
# Usage: journey.sh <network state dir> <quev> <demo_chat_service> <out-dir>
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
HARNESS=$HERE/../integration
. "$HARNESS/common.sh"
. "$HERE/lib.sh"
STATE=$(cd "${1:?usage: journey.sh <network state dir> <quev> <demo_chat_service> <out-dir>}" && pwd)
QUEV=$(realpath "${2:?}") CHAT_BIN=$(realpath "${3:?}")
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
# The screen name field has the focus when the window opens; Tab moves to the password.
sign_on_as_user() { # Sign On window
  type_text "$1" "$HANDLE"
  key "$1" Tab
  type_text "$1" "$PASSWORD"
}
settled "$sign_on" "$OUT/01-sign-on.png" 0 0 210 190 || fail "the Sign On window never settled"
sign_on_as_user "$sign_on"
shot "$sign_on" "$OUT/01-sign-on-typed.png"
key "$sign_on" Return

# --- the Buddy List --------------------------------------------------------------------------------
# The list is inside the tab's sunken frame, left of the scroll bar (logical pixels). A group's
# header starts with its chevron at the frame's left edge; its rows are indented under it.
LIST_X=15 LIST_Y=58 LIST_W=133 LIST_H=340
# The lines of the list: "H y" for a header and "R y" for a row, top to bottom.
buddy_lines() { # Buddy List window, file
  shot "$1" "$2"
  text_lines_left "$2" $LIST_X $LIST_Y $LIST_W $LIST_H | awk '{ print ($2 < 28 ? "H" : "R"), $1 }'
}
# The seeded groups as the list shows them: Lists, closed; Feeds with Mutuals; Chats with the two
# conversations; Buddies with those online (none at first; Alex and Sam once they showed a post or
# a message of the last 15 minutes); Offline, closed. Sets LINES_Y (each line's y).
seeded_groups() { # Buddy List window, file
  local shape
  mapfile -t lines < <(buddy_lines "$1" "$2")
  shape=$(printf '%s' "${lines[*]%% *}" | tr -d ' ')
  LINES_Y=("${lines[@]#* }")
  [[ $shape =~ ^HHRHRRHR{0,2}H$ ]]
}
buddies=$(window "Buddy List")
place "$buddies" 0 0
eventually no_window "Sign On" || fail "the Sign On window stayed open after signing on"
if ! eventually seeded_groups "$buddies" "$OUT/02-buddy-list.png"; then
  fail "the Buddy List does not show the seeded groups (header H, row R): $(buddy_lines "$buddies" "$WORK/b.png" | tr '\n' ' ')"
fi
step "the Buddy List shows lines at y = ${LINES_Y[*]}"
MUTUALS_Y=${LINES_Y[2]} ALEX_CHAT_Y=${LINES_Y[4]}
# Opened by its chevron, Offline shows the buddies that Buddies does not: the four followed.
click_at "$buddies" 19 "${LINES_Y[-1]}"
all_buddies() {
  local shape
  settled "$buddies" "$OUT/02-buddy-list.png" $LIST_X $LIST_Y $LIST_W $LIST_H || return 1
  shape=$(buddy_lines "$buddies" "$OUT/02-buddy-list.png" | cut -d' ' -f1 | tr -d '\n')
  [[ $shape =~ ^HHRHRRH(R*)H(R*)$ ]] && [ $((${#BASH_REMATCH[1]} + ${#BASH_REMATCH[2]})) -eq 4 ]
}
eventually all_buddies ||
  fail "the Buddy List does not show the four buddies: $(buddy_lines "$buddies" "$WORK/b.png" | tr '\n' ' ')"

# --- a feed window: a post with Enter, a like --------------------------------------------------------
# In a 300 x 300 chat window: the log's box, the like button's icon and the editor.
LOG_X=8 LOG_Y=34 LOG_W=270 LOG_H=138
LIKE_X=8 LIKE_Y=179 LIKE_W=12 LIKE_H=12
EDITOR_X=150 EDITOR_Y=230
# Author names are red for the user's own posts and messages, blue for everyone else's.
OWN='#FF0000' OTHERS='#0000FF'
names() { colour_lines "$1" $LOG_X $LOG_Y $LOG_W $LOG_H "$2"; }
names_count() { names "$1" "$2" | wc -l; }
log_shows() { # window file own-names other-names: at least that many of each, and settled
  settled "$1" "$2" $LOG_X $LOG_Y $LOG_W $LOG_H && [ "$(names_count "$2" $OWN)" -ge "$3" ] &&
    [ "$(names_count "$2" $OTHERS)" -ge "$4" ]
}

step "opening the Mutuals feed"
click_at "$buddies" 50 "$MUTUALS_Y" 2
feed=$(window "Mutuals Feed")
place "$feed" 190 0
# The seeded posts of the user and of the two mutuals.
eventually log_shows "$feed" "$OUT/03-feed.png" 1 1 || fail "the Mutuals feed shows no posts"
own_before=$(names_count "$OUT/03-feed.png" $OWN)

step "posting from the feed window"
click_at "$feed" $EDITOR_X $EDITOR_Y
type_text "$feed" "Posted from the journey $suffix"
shot "$feed" "$OUT/04-feed-typing.png"
key "$feed" Return
eventually own_post_says "Posted from the journey $suffix" || fail "the post did not reach the service"
# The window asks for its feed anew when the post is made, and every 30 s.
eventually log_shows "$feed" "$OUT/05-feed-posted.png" $((own_before + 1)) 1 ||
  fail "the post did not show in the feed window's log"

step "liking a post"
first_other=$(names "$OUT/05-feed-posted.png" $OTHERS | head -n1)
click_at "$feed" 40 "$first_other"
# Selected: the status row gives its counts, and the like button is enabled and black.
selected() { shot "$feed" "$OUT/06-feed-selected.png" && [ "$(pixels_of "$OUT/06-feed-selected.png" $LIKE_X $LIKE_Y $LIKE_W $LIKE_H '#000000')" -gt 10 ]; }
eventually selected || fail "selecting a post did not enable the like button"
[ "$(pixels_of "$OUT/06-feed-selected.png" $LIKE_X $LIKE_Y $LIKE_W $LIKE_H "$OWN")" -eq 0 ] ||
  fail "the like icon is red before the like"
click_at "$feed" $((LIKE_X + 6)) $((LIKE_Y + 6))
like_red() { shot "$feed" "$OUT/07-feed-liked.png" && [ "$(pixels_of "$OUT/07-feed-liked.png" $LIKE_X $LIKE_Y $LIKE_W $LIKE_H "$OWN")" -gt 10 ]; }
eventually like_red || fail "the like icon did not turn red"

# --- the feed window: a thread answered twice, and a like counted ---------------------------------
# Alex posts, Sam answers, the user answers Sam; once the window shows that, Alex answers Sam too.
# Each post shows once, every answer under the post it answers: Alex's post quoted twice (">>"),
# Sam's once, and both answers to Sam unquoted below it. Then the newest answer is liked, and the
# status row's counts change with the red heart.
step "a thread in the feed whose middle post is answered twice"
session_as() { # handle password: an access token
  curl -sS --fail -H 'content-type: application/json' -d "{\"identifier\":\"$1\",\"password\":\"$2\"}" \
    "$PDS/xrpc/com.atproto.server.createSession" | node -p 'JSON.parse(require("fs").readFileSync(0)).accessJwt'
}
post_as() { # token did text [parent-uri parent-cid root-uri root-cid]: "uri cid"
  local reply=""
  [ -z "${4:-}" ] || reply=",\"reply\":{\"root\":{\"uri\":\"$6\",\"cid\":\"$7\"},\"parent\":{\"uri\":\"$4\",\"cid\":\"$5\"}}"
  curl -sS --fail -H "authorization: Bearer $1" -H 'content-type: application/json' \
    -d "{\"repo\":\"$2\",\"collection\":\"app.bsky.feed.post\",\"record\":{\"\$type\":\"app.bsky.feed.post\",\"text\":\"$3\",\"createdAt\":\"$(date -u +%Y-%m-%dT%H:%M:%S.%3NZ)\"$reply}}" \
    "$PDS/xrpc/com.atproto.repo.createRecord" | node -p 'const r = JSON.parse(require("fs").readFileSync(0)); r.uri + " " + r.cid'
}
profile() { json "$WORK/world.json" "v.profiles.find((p) => p.handle.startsWith('$1')).$2"; }
ALEX_DID=$(profile alex did) SAM_DID=$(profile sam did)
ALEX_TOKEN=$(session_as "$(profile alex handle)" alex-demo-password)
SAM_TOKEN=$(session_as "$(profile sam handle)" sam-demo-password)
read -r P_URI P_CID <<<"$(post_as "$ALEX_TOKEN" "$ALEX_DID" "A thread to answer $suffix")"
read -r Q_URI Q_CID <<<"$(post_as "$SAM_TOKEN" "$SAM_DID" "Sam answers $suffix" "$P_URI" "$P_CID" "$P_URI" "$P_CID")"
post_as "$TOKEN" "$DID" "The user answers Sam $suffix" "$Q_URI" "$Q_CID" "$P_URI" "$P_CID" >/dev/null

# The log's last name lines, top to bottom: "y x colour" each, x where the name begins (its
# quoting marks stand left of it), colour O for the user's red and B for everyone else's blue.
name_left() { # image y colour: the x of the line's first pixel of that colour
  convert "$1" -crop "$((LOG_W * SCALE))x$((6 * SCALE))+$((LOG_X * SCALE))+$((($2 - 3) * SCALE))" +repage \
    -fill black +opaque "$3" -fill white -opaque "$3" -colorspace gray -scale "$((LOG_W * SCALE))x1!" -depth 8 txt:- |
    awk -F'[,:() ]+' -v scale=$SCALE '/^#/ { next } $3 + 0 > 0 { print int($1 / scale); exit }'
}
last_names() { # image count
  { for y in $(names "$1" $OWN); do echo "$y $(name_left "$1" "$y" $OWN) O"; done
    for y in $(names "$1" $OTHERS); do echo "$y $(name_left "$1" "$y" $OTHERS) B"; done; } | sort -n |
    awk '$3 != colour || $1 - y > 5 { print } { y = $1; colour = $3 }' | tail -n "$2"  # one line, split by a descender
}
# Colours and the quoting of the last lines: "BBO" with each line further left than the one above.
thread_shows() { # file colours
  settled "$feed" "$1" $LOG_X $LOG_Y $LOG_W $LOG_H || return 1
  local lines; lines=$(last_names "$1" ${#2})
  [ "$(awk '{ printf "%s", $3 }' <<<"$lines")" = "$2" ] || return 1
  # Alex's post left of nothing: each quoted line's name stands right of the next line's.
  awk 'NR > 1 && prev < $2 { bad = 1 } { prev = $2 } END { exit bad }' <<<"$(head -n 3 <<<"$lines")" &&
    [ "$(sed -n 3p <<<"$lines" | cut -d' ' -f2)" -lt "$(sed -n 2p <<<"$lines" | cut -d' ' -f2)" ] &&
    [ "$(sed -n 2p <<<"$lines" | cut -d' ' -f2)" -lt "$(sed -n 1p <<<"$lines" | cut -d' ' -f2)" ]
}
eventually thread_shows "$OUT/11-thread.png" BBO || fail "the thread Alex, Sam, the user did not show: $(last_names "$OUT/11-thread.png" 3 | tr '\n' ';')"
step "a second answer to Sam's post"
post_as "$ALEX_TOKEN" "$ALEX_DID" "Alex answers Sam too $suffix" "$Q_URI" "$Q_CID" "$P_URI" "$P_CID" >/dev/null
answered_twice() {
  thread_shows "$OUT/12-thread-answered-twice.png" BBOB || return 1
  local lines; lines=$(last_names "$OUT/12-thread-answered-twice.png" 4)
  # Both answers to Sam begin where an unquoted line begins (names differ by a pixel in where their ink starts).
  local a b; a=$(sed -n 4p <<<"$lines" | cut -d' ' -f2) b=$(sed -n 3p <<<"$lines" | cut -d' ' -f2)
  ((a - b <= 2 && b - a <= 2))
}
eventually answered_twice ||
  fail "the second answer to Sam did not stand under Sam's post: $(last_names "$OUT/12-thread-answered-twice.png" 5 | tr '\n' ';')"

step "liking the second answer: the status row counts it"
# The status row's left panel: "Likes: 0  Replies: ..." for the selected post.
STATUS_X=8 STATUS_Y=282 STATUS_W=150 STATUS_H=12
newest=$(last_names "$OUT/12-thread-answered-twice.png" 1 | cut -d' ' -f1)
click_at "$feed" 60 "$newest"
status_of() { convert "$1" -crop "$((STATUS_W * SCALE))x$((STATUS_H * SCALE))+$((STATUS_X * SCALE))+$((STATUS_Y * SCALE))" +repage rgb:- | md5sum; }
unliked_selected() {
  shot "$feed" "$OUT/13-answer-selected.png" &&
    [ "$(pixels_of "$OUT/13-answer-selected.png" $LIKE_X $LIKE_Y $LIKE_W $LIKE_H '#000000')" -gt 10 ] &&
    [ "$(pixels_of "$OUT/13-answer-selected.png" $STATUS_X $STATUS_Y $STATUS_W $STATUS_H '#000000')" -gt 20 ]
}
eventually unliked_selected || fail "selecting the second answer did not show its counts"
before=$(status_of "$OUT/13-answer-selected.png")
click_at "$feed" $((LIKE_X + 6)) $((LIKE_Y + 6))
counted() {
  shot "$feed" "$OUT/14-answer-liked.png" &&
    [ "$(pixels_of "$OUT/14-answer-liked.png" $LIKE_X $LIKE_Y $LIKE_W $LIKE_H "$OWN")" -gt 10 ] &&
    [ "$(status_of "$OUT/14-answer-liked.png")" != "$before" ]
}
eventually counted || fail "after the like the status row's counts stayed as they were"

# --- a conversation: a message with Enter ---------------------------------------------------------
step "opening the conversation with $ALEX"
click_at "$buddies" 50 "$ALEX_CHAT_Y" 2
convo=$(window "$ALEX's Chat")
place "$convo" 190 300
# Four messages: three of Alex's and one of the user's.
eventually log_shows "$convo" "$OUT/08-conversation.png" 1 1 || fail "the conversation shows no messages"
own_before=$(names_count "$OUT/08-conversation.png" $OWN)
click_at "$convo" $EDITOR_X $EDITOR_Y
type_text "$convo" "Sent from the journey $suffix"
key "$convo" Return
eventually chat_message_says demo-convo-alex "Sent from the journey $suffix" ||
  fail "the message did not reach the chat service"
# The newest message is the log's last line.
sent_last() {
  log_shows "$convo" "$OUT/09-conversation-sent.png" $((own_before + 1)) 1 &&
    [ "$(names "$OUT/09-conversation-sent.png" $OWN | tail -n1)" -gt "$(names "$OUT/09-conversation-sent.png" $OTHERS | tail -n1)" ]
}
eventually sent_last || fail "the message did not show as the last line of the conversation's log"

# --- text in every script: Japanese, Korean, Chinese and an emoji ---------------------------------
# Faces the program does not carry give the glyphs; a character no face has would show as an empty
# box. Right of the author's name (red, and its pink edges), in the line's four middle rows
# (device pixels), such a box has ink only in its two sides, while glyphs have ink across most of
# the text; the emoji is drawn in colour. Prints "<percentage of the text's columns that hold ink
# there> <pixels in colour>".
MIXED="日本語 한국어 中文 👋"
message_ink() { # image line-centre (logical)
  local y=$((($2 - 4) * SCALE)) x=$(((LOG_X + 1) * SCALE)) w=$(((LOG_W - 2) * SCALE))
  convert "$1" -crop "${w}x$((8 * SCALE))+${x}+${y}" +repage -depth 8 txt:- 2>/dev/null |
    awk -F'[,:() ]+' -v middle=$((4 * SCALE)) '
      /^#/ { next }
      { x = $1; y = $2; r = $3; g = $4; b = $5
        hi = r > g ? (r > b ? r : b) : (g > b ? g : b); lo = r < g ? (r < b ? r : b) : (g < b ? g : b)
        if (r > 200 && r - g > 60 && g - b < 30 && b - g < 30) { if (x > name) name = x; next }
        if (hi - lo > 80) colour[x]++
        if (hi < 230 && y >= middle - 2 && y < middle + 2) ink[x] = 1 }
      END {
        for (x in ink) if (x + 0 > name) { n++; if (first == "" || x + 0 < first) first = x + 0; if (x + 0 > last) last = x + 0 }
        for (x in colour) if (x + 0 > name) c += colour[x]
        print (n ? int(100 * n / (last - first + 1)) : 0), c + 0 }'
}
# xdotool types a character the keyboard map lacks by binding a spare key to it for a moment; a
# busy program that reads the map after that moment gets no text. Bound here for good instead.
bind_keys() { # text
  local code=200 c n
  for c in $(LC_ALL=C.UTF-8 grep -o . <<<"$1" | sort -u); do
    n=$(LC_ALL=C.UTF-8 printf '%d' "'$c")
    ((n > 127)) || continue
    xmodmap -e "keycode $code = $(printf 'U%04X' "$n")"
    code=$((code + 1))
  done
}
step "sending \"$MIXED\" to $ALEX"
bind_keys "$MIXED"
own_before=$(names_count "$OUT/09-conversation-sent.png" $OWN)
click_at "$convo" $EDITOR_X $EDITOR_Y
type_text "$convo" "$MIXED"
shot "$convo" "$OUT/09a-conversation-typing-scripts.png"
key "$convo" Return
eventually chat_message_says demo-convo-alex "$MIXED" || fail "the message in four scripts did not reach the chat service"
mixed_shown() { log_shows "$convo" "$OUT/09b-conversation-scripts.png" $((own_before + 1)) 1; }
eventually mixed_shown || fail "the message in four scripts did not show in the conversation's log"
mixed_y=$(names "$OUT/09b-conversation-scripts.png" $OWN | tail -n1)
read -r ink colour < <(message_ink "$OUT/09b-conversation-scripts.png" "$mixed_y")
[ "$ink" -ge 50 ] || fail "the message in four scripts shows as boxes: $ink% of its columns hold ink mid-line"
[ "$colour" -gt 10 ] || fail "the emoji is not drawn in colour"

import -window root -crop 980x1200+0+0 "$OUT/10-desktop.png"

# --- log out --------------------------------------------------------------------------------------
step "logging out"
# The log-out button at the right end of the bottom bar.
click_at "$buddies" 166 437
confirm=$(window "Log out?")
place "$confirm" 200 100
settled "$confirm" "$OUT/11-log-out-confirm.png" 0 0 250 89 || fail "the confirm window never settled"
click_at "$confirm" 128 68
sign_on=$(window "Sign On")
for title in "Buddy List" "Mutuals Feed" "$ALEX's Chat" "Log out?"; do
  eventually no_window "$title" || fail "the window \"$title\" stayed open after logging out"
done
place "$sign_on" 0 0
settled "$sign_on" "$OUT/12-signed-off.png" 0 0 210 190 || fail "the Sign On window never settled"

# --- a wrong password first: the alert above the Sign On window -------------------------------------
step "signing on with a wrong password"
WRONG_PASSWORD=not-the-$PASSWORD
type_text "$sign_on" "$HANDLE"
key "$sign_on" Tab
type_text "$sign_on" "$WRONG_PASSWORD"
key "$sign_on" Return
alert=$(window "Alert: Sign On")
grep -q 'failure! "Invalid identifier or password"' "$QUEV_LOG" ||
  fail "the refused sign-on is not in the log: $(tail -n 5 "$QUEV_LOG")"
settled "$alert" "$OUT/12-sign-on-refused.png" 0 0 213 89 || fail "the alert never settled"
# The reason, "Could not sign on: Invalid identifier or password.", is two lines of text between
# the title bar and OK.
reason_lines=$(text_lines_left "$OUT/12-sign-on-refused.png" 6 22 200 40 | wc -l)
[ "$reason_lines" -eq 2 ] || fail "the alert shows $reason_lines lines of text, not the two of the reason"
# Above the Sign On window: on the screen, where both lie, the alert is what shows.
import -window root -crop 426x670+0+0 "$OUT/12-sign-on-refused-desktop.png"
convert "$OUT/12-sign-on-refused-desktop.png" -crop 426x178+0+0 +repage "$WORK/on-screen.png"
[ "$(compare -metric AE "$WORK/on-screen.png" "$OUT/12-sign-on-refused.png" null: 2>&1)" = 0 ] ||
  fail "the alert is not above the Sign On window (see 12-sign-on-refused-desktop.png)"
# OK closes it; the Sign On window kept what was typed and takes the right password at once.
click_at "$alert" 106 70
eventually no_window "Alert: Sign On" || fail "OK did not close the alert"
has_window "Sign On" || fail "the Sign On window went away with the alert"
key "$sign_on" BackSpace
xdotool key --repeat $((${#WRONG_PASSWORD} - 1)) BackSpace
key "$sign_on" Tab
xdotool key --repeat ${#HANDLE} BackSpace
settled "$sign_on" "$OUT/12-sign-on-cleared.png" 0 0 210 335 || fail "the Sign On window never settled"

step "signing on again, and ending the program"
sign_on_as_user "$sign_on"
key "$sign_on" Return
buddies=$(window "Buddy List")
place "$buddies" 0 0
eventually seeded_groups "$buddies" "$OUT/13-signed-on-again.png" || fail "the Buddy List is not back after signing on again"
# The close box at the right end of the title bar; the last window closed ends the program.
click_at "$buddies" 166 12
wait_quev_end || fail "closing the Buddy List did not end the program"
[ "$QUEV_STATUS" -eq 0 ] || fail "the program ended with status $QUEV_STATUS"

# --- started again, the session resumes -------------------------------------------------------------
step "starting the program again"
start_quev "$OUT/quev-2.log"
buddies=$(window "Buddy List")
place "$buddies" 0 0
eventually no_window "Sign On" || fail "the Sign On window stayed open although the session was stored"
eventually seeded_groups "$buddies" "$OUT/14-resumed.png" || fail "the resumed Buddy List does not show the seeded groups"
click_at "$buddies" 166 12
wait_quev_end || fail "closing the Buddy List did not end the program"
[ "$QUEV_STATUS" -eq 0 ] || fail "the program ended with status $QUEV_STATUS"
step "passed; screenshots in $OUT"

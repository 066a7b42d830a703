# Sourced by the journey scripts: a display, a keychain and the program of their own, and what a
# person does and sees on that display, done with xdotool and ImageMagick.
#
# The scripts know the windows only as a user does: by their titles and by what the screen shows.
# Positions are logical pixels (the program's default scale is 2, so one logical pixel is two
# pixels of the screen), measured from a window's top-left corner.

SCALE=2
PATIENCE=${JOURNEY_PATIENCE:-60}  # seconds; the program may be built with the sanitizers

fail() {
  echo "journey: FAILED: $*" >&2
  exit 1
}
step() { echo "journey: $*" >&2; }

# Runs until the first of its arguments holds, looking again every 0.2 s, at most $PATIENCE s
# (a last look once they are up).
eventually() {
  local deadline=$((SECONDS + PATIENCE))
  while ((SECONDS < deadline)); do
    "$@" && return 0
    sleep 0.2
  done
  "$@"
}

# --- a display and a session bus of the journey's own ---------------------------------------------
# Xvfb on a free display, so that other tests' windows never lie over the ones clicked here (and
# never reset: a server resetting after its last client refuses the next one for a moment); a
# private D-Bus session with an unlocked keyring in a fresh directory, so that the program's
# keychain writes neither prompt nor reach the user's keyring.
start_desktop() { # work-dir
  local dir=$1 number
  exec {display_fd}<> <(:)
  Xvfb -displayfd "$display_fd" -screen 0 1600x1200x24 -nolisten tcp -noreset >"$dir/xvfb.log" 2>&1 &
  XVFB_PID=$!
  read -r -t 30 number <&"$display_fd" || fail "Xvfb did not start: $(cat "$dir/xvfb.log")"
  exec {display_fd}<&-
  export DISPLAY=:$number
  dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$dir/bus" >/dev/null 2>&1 &
  BUS_PID=$!
  eventually test -s "$dir/bus" || fail "no session bus"
  DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$dir/bus")
  export DBUS_SESSION_BUS_ADDRESS
  mkdir -p "$dir/keyrings"
  printf 'journey-keyring' | XDG_DATA_HOME=$dir/keyrings \
    gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  KEYRING_PID=$!
  eventually secret_service_up || fail "the keyring did not start"
}

secret_service_up() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'
}

stop_desktop() {
  local pid
  for pid in ${KEYRING_PID:-} ${BUS_PID:-} ${XVFB_PID:-}; do
    kill "$pid" 2>/dev/null || continue
    wait "$pid" 2>/dev/null || true
  done
}

# --- the program ----------------------------------------------------------------------------------
# start_quev <log file> [VAR=value...]: the program with the journey's environment and these
# variables; QUEV_PID names it.
start_quev() {
  QUEV_LOG=$1
  shift
  env "$@" "$QUEV" >"$QUEV_LOG" 2>&1 &
  QUEV_PID=$!
}

quev_running() { [ -n "${QUEV_PID:-}" ] && kill -0 "$QUEV_PID" 2>/dev/null; }

# Waits up to $PATIENCE s for the program to end; its status in QUEV_STATUS.
wait_quev_end() {
  eventually bash -c "! kill -0 $QUEV_PID 2>/dev/null" || return 1
  QUEV_STATUS=0
  wait "$QUEV_PID" || QUEV_STATUS=$?
}

stop_quev() {
  quev_running || return 0
  kill "$QUEV_PID" 2>/dev/null
  wait "$QUEV_PID" 2>/dev/null || true
}

# --- windows --------------------------------------------------------------------------------------
# The ids of the visible windows titled exactly $1 (a regular expression's special characters in
# the title are taken literally).
windows_named() {
  local pattern
  pattern=$(printf '%s' "$1" | sed 's/[][\.*^$()+?{}|]/\\&/g')
  xdotool search --onlyvisible --name "^$pattern\$" 2>/dev/null
}
has_window() { [ -n "$(windows_named "$1")" ]; }
no_window() { [ -z "$(windows_named "$1")" ]; }

# The one window titled $1, once it shows; fails the journey when none does. The id comes from the
# search that found the window: a second search could miss it, and end the journey without a word.
window() {
  local id=
  found() { id=$(windows_named "$1" | head -n1) && [ -n "$id" ]; }
  eventually found "$1" ||
    fail "no window \"$1\" within $PATIENCE s; windows: $(window_titles); the program $(quev_running &&
      echo runs || echo has ended); its log ends: $(tail -n 20 "${QUEV_LOG:-/dev/null}")"
  echo "$id"
}

window_titles() {
  local w
  for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do printf '"%s" ' "$(xdotool getwindowname "$w")"; done
}

# Moves a window to screen position ($2, $3) in logical pixels: without a window manager every
# window opens at the top-left corner, over the others.
place() { # window x y
  xdotool windowmove --sync "$1" $(($2 * SCALE)) $(($3 * SCALE)) 2>/dev/null || xdotool windowmove "$1" $(($2 * SCALE)) $(($3 * SCALE))
}

# Clicks (or double-clicks) at logical position ($2, $3) of a window.
click_at() { # window x y [clicks]
  xdotool mousemove --window "$1" $(($2 * SCALE)) $(($3 * SCALE)) click --repeat "${4:-1}" --delay 120 1
}

type_text() { # window text
  xdotool windowfocus --sync "$1" 2>/dev/null || true
  xdotool type --delay 25 "$2"
}

key() { # window key
  xdotool windowfocus --sync "$1" 2>/dev/null || true
  xdotool key "$2"
}

# A screenshot of one window, written to $2.
shot() { # window file
  import -window "$1" "$2" 2>/dev/null || fail "could not take a screenshot of window $1"
}

# Takes screenshots of a window into $2 until the box x, y, w, h (logical) of two in a row, half a
# second apart, are the same: what the window shows there has settled (a caret elsewhere may still
# blink). At most $PATIENCE s.
settled() { # window file x y w h
  local deadline=$((SECONDS + PATIENCE)) previous= current
  while ((SECONDS < deadline)); do
    shot "$1" "$2"
    current=$(convert "$2" -crop "$(($5 * SCALE))x$(($6 * SCALE))+$(($3 * SCALE))+$(($4 * SCALE))" +repage rgb:- | md5sum)
    [ "$current" = "$previous" ] && return 0
    previous=$current
    sleep 0.5
  done
  return 1
}

# --- what a screenshot shows ----------------------------------------------------------------------
# The lines of text in the box x, y, w, h (logical) of an image: runs of rows that hold a pixel
# darker than a light grey (black, blue, red and the #808080 of an offline buddy count, the
# #C0C0C0 face and the selection's yellow do not). Prints "centre left" a line, logical: the
# line's vertical centre and the left end of its leftmost dark pixel, both from the image's top
# left. Tells a group's header (its chevron at the left edge) from the rows indented under it.
text_lines_left() { # image x y w h
  local x=$(($2 * SCALE)) y=$(($3 * SCALE)) w=$(($4 * SCALE)) h=$(($5 * SCALE))
  convert "$1" -crop "${w}x${h}+${x}+${y}" +repage -colorspace gray -threshold 60% -negate \
    -depth 8 txt:- 2>/dev/null |
    awk -F'[,:() ]+' -v top="$y" -v left="$x" -v rows="$h" -v scale="$SCALE" '
      function line(from, to, at) { printf "%d %d\n", (top + (from + to) / 2) / scale, (left + at) / scale }
      /^#/ { next }
      $3 + 0 > 0 { if (!($2 in min) || $1 < min[$2]) min[$2] = $1 }
      END {
        start = -1
        for (row = 0; row <= rows; row++) {
          dark = (row < rows) && (row in min)
          if (dark && start < 0) { start = row; at = min[row] }
          if (dark && min[row] < at) at = min[row]
          if (!dark && start >= 0) { line(start, row - 1, at); start = -1 }
        }
      }'
}

# How many pixels of exactly the colour $6 (#RRGGBB) lie in the box x, y, w, h (logical).
pixels_of() { # image x y w h colour
  local x=$(($2 * SCALE)) y=$(($3 * SCALE)) w=$(($4 * SCALE)) h=$(($5 * SCALE))
  convert "$1" -crop "${w}x${h}+${x}+${y}" +repage -fill black +opaque "$6" -fill white -opaque "$6" \
    -format '%[fx:round(mean*w*h)]' info: 2>/dev/null
}

# The vertical centres (logical) of the runs of rows that hold a pixel of exactly the colour $6
# (#RRGGBB) in the box x, y, w, h (logical) of an image: in a chat log, the author names drawn in
# that colour, one a line.
colour_lines() { # image x y w h colour
  local x=$(($2 * SCALE)) y=$(($3 * SCALE)) w=$(($4 * SCALE)) h=$(($5 * SCALE))
  convert "$1" -crop "${w}x${h}+${x}+${y}" +repage -fill black +opaque "$6" -fill white -opaque "$6" \
    -colorspace gray -scale "1x${h}!" -depth 8 txt:- 2>/dev/null |
    awk -F'[,:() ]+' -v top="$y" -v scale="$SCALE" '
      function line(from, to) { printf "%d\n", (top + (from + to) / 2) / scale }
      BEGIN { start = -1 }
      /^#/ { next }
      { row = $2; hit = ($3 + 0 > 0)
        if (hit && start < 0) start = row
        if (!hit && start >= 0) { line(start, row - 1); start = -1 } }
      END { if (start >= 0) line(start, row) }'
}

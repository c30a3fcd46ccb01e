#!/bin/sh
# Runs one SDL host program on the current X display and reads its window back from the X
# server: each time the program's script has taken one of SHOTS (names of screenshot files,
# separated by commas), the window's pixels (xdotool getwindowgeometry + ImageMagick import
# of the root window, cropped) must equal HEADLESS_DIR/NAME with every pixel a SCALE x SCALE
# square. The script must hold the screen still for a few seconds after each of those shots.
# usage: window_session.sh PNG_SAME SCALE HEADLESS_DIR SHOTS PROGRAM [ARGS...]
# Exit: the program's own code when every window matched or it ended before showing one; 1
# when a window did not match or none appeared. `window_session.sh --check-tools` exits 77
# (a skip) when a tool it and its callers need is missing.
set -u
if [ "${1:-}" = --check-tools ]; then
  for tool in xvfb-run xdotool import; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "skipped: $tool is not installed"
      exit 77
    fi
  done
  exit 0
fi
png_same=$1
scale=$2
headless=$3
shots=$4
shift 4

"$@" &
pid=$!
fail() {
  echo "$1"
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  exit 1
}
# Wait for the window itself (not for a guessed time). A program that ends before it shows
# one (a build without the SDL host, a failed start) ends the session with its own code.
window=
tries=0
while [ -z "$window" ]; do
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    exit $?
  fi
  window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  tries=$((tries + 1))
  [ "$tries" -le 600 ] || fail "no window of process $pid appeared"
  sleep 0.1
done

for shot in $(echo "$shots" | tr ',' ' '); do
  # The program's screenshot file appears when its script reaches that moment.
  tries=0
  while [ ! -e "$shot" ]; do
    kill -0 "$pid" 2>/dev/null || fail "the program ended before its screenshot $shot"
    tries=$((tries + 1))
    [ "$tries" -le 1200 ] || fail "no screenshot $shot after 120 s"
    sleep 0.1
  done
  # The frame of that moment goes out at the next retrace: read the window until it shows it.
  tries=0
  diff="no window of process $pid to read"
  while :; do
    # A window the toolkit replaced (a new one for another visual) is looked up again.
    WIDTH=
    geometry=$(xdotool getwindowgeometry --shell "$window" 2>/dev/null) && eval "$geometry"
    if [ -z "$WIDTH" ]; then
      window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | tail -n 1)
    else
      import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "png24:window-$shot" 2>/dev/null
    fi
    if [ -n "$WIDTH" ] && diff=$("$png_same" --scale "$scale" "$headless/$shot" "window-$shot" 2>&1); then
      echo "window at $shot (x$scale) equals the headless screenshot"
      break
    fi
    tries=$((tries + 1))
    [ "$tries" -le 20 ] || fail "window at $shot (x$scale) differs from the headless screenshot: $diff"
    sleep 0.1
  done
done
wait "$pid"

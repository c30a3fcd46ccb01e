#!/bin/sh
# The SDL host under Xvfb shows what the headless host shows: the same script's screenshot,
# pixel for pixel. Skips (exit 77) when Xvfb or the SDL host is not there.
# usage: sdl_matches_headless.sh TESTSCREEN PNG_SAME
set -u
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
testscreen=$(absolute "$1")
png_same=$(absolute "$2")
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "skipped: xvfb-run is not installed"
  exit 77
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/headless" "$dir/sdl"
cat >"$dir/tour.script" <<'SCRIPT'
# Let the screen come up, put the pointer over a bank boundary, take the shot, click.
wait 300
move 736 81
wait 300
screenshot shot.png
move 400 300
wait 100
screenshot shot2.png
click 400 300
SCRIPT
(cd "$dir/headless" && "$testscreen" --headless --script ../tour.script)
code=$?
if [ "$code" != 0 ]; then
  echo "headless run ended with $code, not 0"
  exit 1
fi
# The X and D-Bus client libraries leave allocations behind at exit; in a sanitizer build
# the leak check is for our code, which the headless run and the unit tests cover.
out=$(cd "$dir/sdl" && ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
      SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11 XDG_PICTURES_DIR="$dir/pictures" \
      xvfb-run -a -s "-screen 0 1024x768x24" "$testscreen" --host sdl --script ../tour.script 2>&1)
code=$?
if [ "$code" = 64 ] && echo "$out" | grep -q "built without SDL2"; then
  echo "skipped: $out"
  exit 77
fi
if [ "$code" != 0 ]; then
  echo "SDL run ended with $code, not 0: $out"
  exit 1
fi
for shot in shot.png shot2.png; do
  if ! "$png_same" "$dir/headless/$shot" "$dir/sdl/$shot"; then
    echo "$shot: the SDL host's screenshot differs from the headless one"
    exit 1
  fi
done
# A real F12 press, sent through the X server while the program waits, saves the window's
# screenshot under the host's own name in the pictures folder (never in the program's drive
# C:, here the working folder); it equals the headless screenshot of the same moment.
if ! command -v xdotool >/dev/null 2>&1; then
  echo "SDL and headless screenshots are the same (F12 press skipped: xdotool is not installed)"
  exit 0
fi
mkdir "$dir/f12" "$dir/pictures"
cat >"$dir/f12.script" <<'SCRIPT'
wait 300
move 736 81
wait 4000
click 400 300
SCRIPT
cat >"$dir/f12/press.sh" <<'PRESS'
#!/bin/sh
"$1" --host sdl --script ../f12.script &
pid=$!
window=$(xdotool search --sync --name "$2" | head -n 1)
sleep 1  # the script's move (at 300 ms) is done; its wait runs for 4 s more
xdotool mousemove --window "$window" 10 10 windowfocus --sync "$window" key F12
wait "$pid"
PRESS
out=$(cd "$dir/f12" && ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
      SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11 XDG_PICTURES_DIR="$dir/pictures" \
      xvfb-run -a -s "-screen 0 1024x768x24" sh ./press.sh "$testscreen" klt-testscreen 2>&1)
code=$?
if [ "$code" != 0 ] || [ ! -f "$dir/pictures/klt-testscreen-0001.png" ] || [ -e "$dir/f12/klt-testscreen-0001.png" ]; then
  echo "F12 run ended with $code and no pictures/klt-testscreen-0001.png: $out"
  exit 1
fi
if ! "$png_same" "$dir/headless/shot.png" "$dir/pictures/klt-testscreen-0001.png"; then
  echo "the F12 screenshot differs from the headless one"
  exit 1
fi
echo "SDL, F12 and headless screenshots are the same"

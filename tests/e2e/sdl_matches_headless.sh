#!/bin/sh
# The SDL host under Xvfb shows what the headless host shows: the window's pixels, read back
# from the X server at scale 1 and 2, equal the headless screenshots of the same moments, and
# so do the SDL host's own screenshots and the one a real F12 press saves. Skips (exit 77)
# when Xvfb, xdotool, ImageMagick's import or the SDL host is not there.
# usage: sdl_matches_headless.sh TESTSCREEN PNG_SAME
set -u
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
testscreen=$(absolute "$1")
png_same=$(absolute "$2")
session=$(absolute "$(dirname "$0")/window_session.sh")
xvfb=$(absolute "$(dirname "$0")/xvfb_session.sh")
sh "$session" --check-tools || exit $?
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/headless"
# The screen holds still for 3 s after each shot, while the window is read back.
cat >"$dir/tour.script" <<'SCRIPT'
# Let the screen come up, put the pointer over a bank boundary, take the shot, click.
wait 300
move 736 81
wait 300
screenshot shot.png
wait 3000
move 400 300
wait 100
screenshot shot2.png
wait 3000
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
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11 XDG_PICTURES_DIR="$dir/pictures"
for scale in 1 2; do
  mkdir "$dir/sdl-$scale"
  out=$(cd "$dir/sdl-$scale" && sh "$xvfb" 1700x1300x24 \
        sh "$session" "$png_same" "$scale" ../headless shot.png,shot2.png \
        "$testscreen" --host sdl --scale "$scale" --script ../tour.script 2>&1)
  code=$?
  if [ "$code" = 64 ] && echo "$out" | grep -q "built without SDL2"; then
    echo "skipped: $out"
    exit 77
  fi
  echo "$out"
  if [ "$code" != 0 ]; then
    echo "SDL run at scale $scale ended with $code, not 0"
    exit 1
  fi
  for shot in shot.png shot2.png; do
    if ! "$png_same" "$dir/headless/$shot" "$dir/sdl-$scale/$shot"; then
      echo "$shot: the SDL host's screenshot at scale $scale differs from the headless one"
      exit 1
    fi
  done
done
# A real F12 press, sent through the X server once the script has reached the moment of
# shot.png, saves the window's screenshot under the host's own name in the pictures folder
# (never in the program's drive C:, here the working folder); it equals that shot.
mkdir "$dir/f12" "$dir/pictures"
cat >"$dir/f12.script" <<'SCRIPT'
wait 300
move 736 81
wait 300
screenshot ready.png
wait 4000
click 400 300
SCRIPT
cat >"$dir/f12/press.sh" <<'PRESS'
#!/bin/sh
"$1" --host sdl --script ../f12.script &
pid=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$pid" | head -n 1)
tries=0
while [ ! -e ready.png ] && [ "$tries" -le 600 ]; do  # the script's move is done
  tries=$((tries + 1))
  sleep 0.1
done
xdotool mousemove --window "$window" 10 10 windowfocus --sync "$window" key F12
wait "$pid"
PRESS
out=$(cd "$dir/f12" && sh "$xvfb" 1024x768x24 sh ./press.sh "$testscreen" 2>&1)
code=$?
if [ "$code" != 0 ] || [ ! -f "$dir/pictures/klt-testscreen-0001.png" ] || [ -e "$dir/f12/klt-testscreen-0001.png" ]; then
  echo "F12 run ended with $code and no pictures/klt-testscreen-0001.png: $out"
  exit 1
fi
if ! "$png_same" "$dir/headless/shot.png" "$dir/pictures/klt-testscreen-0001.png"; then
  echo "the F12 screenshot differs from the headless one"
  exit 1
fi
echo "windows at scale 1 and 2, SDL, F12 and headless screenshots are the same"

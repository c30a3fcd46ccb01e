#!/bin/sh
# The reader in the SDL host under Xvfb (dummy audio) shows what the headless host shows: in a
# scripted run (move, click an entry, turn two pages, leave the article) the window's pixels,
# read back from the X server, and the SDL host's own screenshots equal the headless
# screenshots of the same moments, on the fixture magazine at scale 1 and 2 and on the demo
# magazine when it is built. Skips (exit 77) when Xvfb, xdotool, ImageMagick's import or the
# SDL host is not there.
# usage: sdl_matches_headless.sh KLT93 PNG_SAME READER_FIXTURE DEMO_MAGAZINE_DIR
set -u
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
klt93=$(absolute "$1")
png_same=$(absolute "$2")
fixture=$3
demo=$4
session=$(absolute "$(dirname "$0")/../window_session.sh")
xvfb=$(absolute "$(dirname "$0")/../xvfb_session.sh")
sh "$session" --check-tools || exit $?
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

# The X and D-Bus client libraries leave allocations behind at exit; in a sanitizer build
# the leak check is for our code, which the headless run and the unit tests cover.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11

# run MAGAZINE-DIR NAME SCALE SCRIPT-TEXT: the same script in both hosts, then the
# comparisons. The script holds the screen still for 3 s after each screenshot.
run() {
  mag=$1
  name=$2
  scale=$3
  dir=$root/$name
  mkdir -p "$dir/headless" "$dir/sdl"
  cp "$mag/KLT.LIB" "$mag/KLT.CFG" "$dir/headless/"
  cp "$mag/KLT.LIB" "$mag/KLT.CFG" "$dir/sdl/"
  printf '%s\n' "$4" >"$dir/run.script"
  (cd "$dir/headless" && "$klt93" --headless --script ../run.script >/dev/null 2>"$dir/headless.err")
  code=$?
  if [ "$code" != 125 ]; then
    echo "$name: the headless run ended with $code, not 125:"
    cat "$dir/headless.err"
    return 1
  fi
  shots=$(cd "$dir/headless" && ls *.png | tr '\n' ',')
  out=$(cd "$dir/sdl" && sh "$xvfb" 1700x1300x24 \
        sh "$session" "$png_same" "$scale" ../headless "$shots" \
        "$klt93" --host sdl --scale "$scale" --script ../run.script 2>&1)
  code=$?
  if [ "$code" = 64 ] && echo "$out" | grep -q "built without SDL2"; then
    echo "skipped: $out"
    exit 77
  fi
  if [ "$code" != 125 ]; then
    echo "$name: the SDL run ended with $code, not 125: $out"
    return 1
  fi
  for shot in "$dir"/headless/*.png; do
    base=$(basename "$shot")
    if ! "$png_same" "$shot" "$dir/sdl/$base"; then
      echo "$name: $base: the SDL host's screenshot differs from the headless one"
      return 1
    fi
  done
  echo "$out" | grep "^window at"
  echo "$name: windows (x$scale), SDL and headless screenshots are the same"
}

failures=0
"$fixture" "$root/fixture" || exit 1
fixture_script="wait 1500
move 400 300
click 60 51
move 700 200
wait 200
screenshot 1-article.png
wait 3000
click 120 546
click 120 546
move 700 200
wait 200
screenshot 2-page-3.png
wait 3000
click 218 546
move 700 200
wait 300
screenshot 3-menu.png
wait 3000"
run "$root/fixture" fixture 1 "$fixture_script" || failures=$((failures + 1))
run "$root/fixture" fixture-x2 2 "$fixture_script" || failures=$((failures + 1))

if [ -f "$demo/KLT.LIB" ]; then
  run "$demo" demo 1 "wait 1500
move 400 300
click 90 116
move 600 450
wait 200
screenshot 1-article.png
wait 3000
click 156 566
click 156 566
move 600 450
wait 200
screenshot 2-pages.png
wait 3000
click 254 566
move 600 450
wait 300
screenshot 3-menu.png
wait 3000" || failures=$((failures + 1))
else
  echo "demo: not built, not compared"
  [ "$failures" = 0 ] && exit 77  # a part left out is a skip, not a pass
fi
exit $failures

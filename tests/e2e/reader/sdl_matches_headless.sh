#!/bin/sh
# The reader in the SDL host under Xvfb (dummy audio) shows what the headless host shows: a
# scripted run (move, click an entry, turn two pages, leave the article) gives the same
# screenshots, pixel for pixel, on the fixture magazine and on the demo magazine when it is
# built. Skips (exit 77) when Xvfb or the SDL host is not there.
# usage: sdl_matches_headless.sh KLT93 PNG_SAME READER_FIXTURE DEMO_MAGAZINE_DIR
set -u
klt93=$1
png_same=$2
fixture=$3
demo=$4
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "skipped: xvfb-run is not installed"
  exit 77
fi
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

# run MAGAZINE-DIR NAME SCRIPT-TEXT: the same script in both hosts, then the comparison.
run() {
  mag=$1
  name=$2
  dir=$root/$name
  mkdir -p "$dir/headless" "$dir/sdl"
  cp "$mag/KLT.LIB" "$mag/KLT.CFG" "$dir/headless/"
  cp "$mag/KLT.LIB" "$mag/KLT.CFG" "$dir/sdl/"
  printf '%s\n' "$3" >"$dir/run.script"
  (cd "$dir/headless" && "$klt93" --headless --script ../run.script >/dev/null 2>"$dir/headless.err")
  code=$?
  if [ "$code" != 125 ]; then
    echo "$name: the headless run ended with $code, not 125:"
    cat "$dir/headless.err"
    return 1
  fi
  # The X and D-Bus client libraries leave allocations behind at exit; in a sanitizer build
  # the leak check is for our code, which the headless run and the unit tests cover.
  out=$(cd "$dir/sdl" && ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
        SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11 \
        xvfb-run -a -s "-screen 0 1024x768x24" "$klt93" --host sdl --script ../run.script 2>&1)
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
  echo "$name: SDL and headless screenshots are the same"
}

failures=0
"$fixture" "$root/fixture" || exit 1
run "$root/fixture" fixture "wait 1500
move 400 300
click 60 51
move 700 200
wait 200
screenshot 1-article.png
click 120 546
click 120 546
move 700 200
wait 200
screenshot 2-page-3.png
click 218 546
move 700 200
wait 300
screenshot 3-menu.png" || failures=$((failures + 1))

if [ -f "$demo/KLT.LIB" ]; then
  run "$demo" demo "wait 1500
move 400 300
click 90 116
move 600 450
wait 200
screenshot 1-article.png
click 156 566
click 156 566
move 600 450
wait 200
screenshot 2-pages.png
click 254 566
move 600 450
wait 300
screenshot 3-menu.png" || failures=$((failures + 1))
else
  echo "demo: not built, not compared"
fi
exit $failures

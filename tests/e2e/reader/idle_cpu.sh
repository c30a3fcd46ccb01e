#!/bin/sh
# Idle CPU of the reader in the SDL host under Xvfb (dummy audio driver), sitting on the menu
# screen with its music playing: the CPU time the process takes over SECONDS of wall time
# (default 30) after the start-up, as a percentage of one core. Then Ctrl+C (SIGINT) must end
# it with exit code 0 after its clean shutdown. Prints the figure; not a pass/fail test of it.
# usage: idle_cpu.sh KLT93 MAGAZINE_DIR [SECONDS]
set -u
klt93=$1
mag=$2
seconds=${3:-30}
command -v xvfb-run >/dev/null 2>&1 || { echo "skipped: xvfb-run is not installed"; exit 77; }
command -v perl >/dev/null 2>&1 || { echo "skipped: perl is not installed"; exit 77; }
[ -f "$mag/KLT.LIB" ] || { echo "skipped: no KLT.LIB in $mag"; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$mag/KLT.LIB" "$mag/KLT.CFG" "$dir/"
# Without a display the host is chosen at the first wait point: a build without SDL2 says so.
if (cd "$dir" && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$klt93" --host sdl </dev/null 2>&1) |
    grep -q "built without SDL2"; then
  echo "skipped: klt93 is built without the SDL host"
  exit 77
fi
ticks=$(getconf CLK_TCK)

# The X and D-Bus client libraries leave allocations behind at exit; in a sanitizer build
# the leak check is for our code, which the headless runs and the unit tests cover.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11 xvfb-run -a -s "-screen 0 1024x768x24" sh -c '
  # A background job starts with SIGINT ignored; give it back its default, as a terminal would.
  cd "$1" && perl -e '"'"'$SIG{INT} = "DEFAULT"; exec @ARGV or die'"'"' "$2" --host sdl 2>err.txt &
  echo $! >"$1/pid"
  wait $!
  echo $? >"$1/code"' sh "$dir" "$klt93" &
runner=$!

while [ ! -s "$dir/pid" ]; do sleep 0.1; done
pid=$(cat "$dir/pid")
cpu() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
sleep 3  # the start-up and the fade
before=$(cpu)
sleep "$seconds"
after=$(cpu)
kill -INT "$pid"
wait "$runner"
code=$(cat "$dir/code" 2>/dev/null || echo none)
awk -v b="$before" -v a="$after" -v t="$ticks" -v s="$seconds" \
  'BEGIN { printf "idle CPU on the menu with music: %.2f %% of one core over %d s\n", (a - b) / t / s * 100, s }'
echo "exit code after SIGINT: $code"
[ -s "$dir/err.txt" ] && { echo "standard error:"; cat "$dir/err.txt"; }
[ "$code" = 0 ]

#!/bin/sh
# The installation done by hand in the terminal host under tmux: keys, a pasted path with a
# character beyond ASCII in it, Ctrl+F4 for the second disk; then a configuration with the
# mouse; then every way out (normal end, Ctrl+C, SIGTERM, SIGHUP) leaves the terminal as it
# was: the same `stty -a`, the main screen, no mouse reporting, the cursor shown.
# Usage: tmux_install_test.sh KLT-INSTALL DIST WORK. Exit 77: skipped (no tmux).
set -u
install=$1
dist=$2
work=$3
if ! command -v tmux >/dev/null 2>&1; then
  echo "tmux not found: the terminal installation test is skipped"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work"
export LANG=C.UTF-8 LC_ALL=C.UTF-8
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

sock="klt-tmux-install-$$"
t() { tmux -L "$sock" -f /dev/null "$@"; }
trap 't kill-server >/dev/null 2>&1' EXIT

# Waits until the pane shows $1 (at most 15 s).
wait_for() {
  i=0
  while [ $i -lt 150 ]; do
    if t capture-pane -p | grep -q -- "$1"; then return 0; fi
    sleep 0.1
    i=$((i + 1))
  done
  echo "FAIL: timed out waiting for: $1"
  t capture-pane -p
  exit 1  # the rest of the story cannot follow
}
keys() {
  for k in "$@"; do
    t send-keys "$k"
    sleep 0.1
  done
}
# A mouse report in SGR form (motion without a button) at column $1, row $2.
motion() {
  t send-keys -l "$(printf '\033[<35;%s;%sM' "$1" "$2")"
  sleep 0.25
}

# Starts the installer in a fresh pane of 80x26 (one row to spare for the disk notice). The
# shell around it records the terminal's settings before and after, and the exit code.
start() {  # start NAME OPTIONS...
  name=$1
  shift
  t kill-server >/dev/null 2>&1
  sock="klt-tmux-install-$$-$name"  # a server of its own for each run
  t -u new-session -d -x 80 -y 26 -c "$work" \
    "stty -a >$name.before; sh -c 'echo \$\$ >$name.pid; exec \"$install\" --host terminal $*'; \
echo exit=\$? >$name.exit; stty -a >$name.after; echo done; sleep 60"
}
# The terminal's modes as tmux sees them: alternate screen, mouse reporting, cursor shown.
modes() { t display -p '#{alternate_on} #{mouse_any_flag} #{cursor_flag}'; }
finished() {  # finished NAME EXPECTED-CODE
  wait_for "^done"
  [ "$(cat "$work/$1.exit")" = "exit=$2" ] || fail "$1: $(cat "$work/$1.exit"), expected $2"
  cmp -s "$work/$1.before" "$work/$1.after" || fail "$1: stty -a differs after the run"
  [ "$(modes)" = "0 0 1" ] || fail "$1: terminal modes after the run: $(modes)"
}

# --- The installation by keys.
mkdir "$work/c"
start keys "--mount A=$dist/disk1,$dist/disk2 --mount C=c --drive A"
wait_for "Install KLT"
[ "$(modes)" = "1 1 1" ] || fail "while running: modes $(modes)"
keys Down Down Down Enter
wait_for "Path :"
keys M-d
t send-keys -l 'C:\MAGáAZIN'  # pasted at once; the á is not taken as a key code
sleep 0.3
wait_for "Path : C:.MAGAZIN"
keys Enter
wait_for "INSERT DISK #2"
keys C-F4
wait_for "disk 2 of 2 is in"
keys Enter
finished keys 0
t capture-pane -p | grep -q "Type KLT to start !" || fail "keys: no advice after the run"
for f in SETUP.EXE KLT93.EXE VESA.LIB VIDPROBE.EXE KLT.LIB AHEAD.EXE KLT.CFG KLT.BAT; do
  [ -f "$work/c/MAGAZIN/$f" ] || fail "keys: no $f installed"
done
cat "$dist/disk1/KLT.001" "$dist/disk2/KLT.002" | cmp -s - "$work/c/MAGAZIN/KLT.LIB" ||
  fail "keys: KLT.LIB is not the two halves"

# --- The sound device chosen with the mouse, in the installed folder.
start mouse "--mount C=c/MAGAZIN"
wait_for "Exit & Save"
keys Enter                       # Sound device
wait_for "Sound Blaster on 220H"
motion 40 13
for row in 15 17 19 21; do motion 40 $row; done  # four rows down: Sound Blaster
keys Enter
wait_for "Sound device   : Sound Blaster on 220H"
motion 40 13
for row in 15 17 19; do motion 40 $row; done     # the fourth item: Exit & Save
keys Enter
finished mouse 0
[ "$(od -An -tu1 -j32 -N1 "$work/c/MAGAZIN/KLT.CFG" | tr -d ' ')" = 5 ] ||
  fail "mouse: KLT.CFG does not name the Sound Blaster"

# --- The ways out: Ctrl+C, SIGTERM, SIGHUP, each with the installer's screen up.
for way in ctrl-c term hup; do
  start $way "--mount C=c/MAGAZIN"
  wait_for "Exit & Save"
  case $way in
    ctrl-c) keys C-c; code=0 ;;
    term) kill -TERM "$(cat "$work/$way.pid")"; code=143 ;;
    hup) kill -HUP "$(cat "$work/$way.pid")"; code=129 ;;
  esac
  finished $way $code
done

[ $failures -eq 0 ] && echo "installed by hand under tmux; the terminal came back clean every way out"
exit $((failures > 0))

#!/bin/sh
# The text demo under tmux in the terminal host must show the headless host's screen.
# Usage: tmux_demo_test.sh DEMO WORKDIR. Exit 77: skipped (no tmux).
set -u
demo=$1
work=$2
if ! command -v tmux >/dev/null 2>&1; then
  echo "tmux not found: the terminal host test is skipped"
  exit 77
fi
mkdir -p "$work"
rm -f "$work"/headless.txt "$work"/tmux.txt "$work"/after.txt
export LANG=C.UTF-8 LC_ALL=C.UTF-8

# The headless run.
cat >"$work/keys.script" <<SCRIPT
key Down
key Down
key PgDn
key Up
key Enter
key End
key Backspace
type xy
key Home
key Ins
type z
key Enter
wait 100
screenshot $work/headless.txt
SCRIPT
"$demo" --headless --script "$work/keys.script" >/dev/null 2>&1
if [ ! -s "$work/headless.txt" ]; then
  echo "the headless run wrote no screenshot"
  exit 1
fi

# The same keys in the terminal host inside a detached tmux of 80x25.
sock="klt-tmux-test-$$"
t() { tmux -L "$sock" -f /dev/null "$@"; }
trap 't kill-server >/dev/null 2>&1' EXIT
t -u new-session -d -x 80 -y 25 "\"$demo\" --host terminal; echo \"exit=\$?\"; sleep 30"

# Waits until the pane shows $1 (at most 10 s).
wait_for() {
  i=0
  while [ $i -lt 100 ]; do
    if t capture-pane -p | grep -q -- "$1"; then return 0; fi
    sleep 0.1
    i=$((i + 1))
  done
  echo "timed out waiting for: $1"
  t capture-pane -p
  exit 1
}

wait_for "Light blue"
for k in Down Down NPage Up Enter; do t send-keys "$k"; sleep 0.05; done
wait_for "Name :"
for k in End BSpace; do t send-keys "$k"; sleep 0.05; done
t send-keys -l xy
for k in Home IC; do t send-keys "$k"; sleep 0.05; done
t send-keys -l z
t send-keys Enter
wait_for "Press any key to end"
t capture-pane -p >"$work/tmux.txt"

# Trailing blanks and empty last lines do not count.
normal() { sed -e 's/[[:space:]]*$//' "$1" | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'; }
if ! normal "$work/headless.txt" >"$work/headless.norm" || ! normal "$work/tmux.txt" >"$work/tmux.norm"; then
  exit 1
fi
if ! diff -u "$work/headless.norm" "$work/tmux.norm"; then
  echo "the terminal screen differs from the headless screenshot"
  exit 1
fi

# Any key ends the demo: the terminal comes back and the program's output follows.
t send-keys Escape
wait_for "exit=0"
t capture-pane -p >"$work/after.txt"
if ! grep -q "Chose 12: ZLIGHT CYAXY" "$work/after.txt"; then
  echo "the program's output did not appear after the terminal was restored"
  cat "$work/after.txt"
  exit 1
fi
if grep -q "Press any key" "$work/after.txt"; then
  echo "the demo's screen is still shown after it ended"
  exit 1
fi
echo "terminal and headless screens match"

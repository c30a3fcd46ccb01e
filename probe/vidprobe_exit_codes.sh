#!/bin/sh
# Exit codes of the real vidprobe on the machine profiles; it must write nothing.
# Usage: vidprobe_exit_codes.sh VIDPROBE
set -u
vidprobe=$1
root=$(mktemp -d)
work=$root/work
mkdir "$work"
trap 'rm -rf "$root"' EXIT
failures=0
n=0

case_() {
  expected=$1
  shift
  n=$((n + 1))
  bad=0
  (cd "$work" && "$vidprobe" "$@" >"$root/out" 2>"$root/err")
  code=$?
  if [ "$code" -ne "$expected" ]; then
    echo "FAIL: vidprobe $*: exit code $code, expected $expected"
    bad=1
  fi
  if [ -s "$root/out" ] || [ -s "$root/err" ]; then
    echo "FAIL: vidprobe $*: wrote output"
    bad=1
  fi
  if [ -n "$(ls -A "$work")" ]; then
    echo "FAIL: vidprobe $*: left files in its folder"
    bad=1
  fi
  failures=$((failures + bad))
}

case_ 2
case_ 2 --machine vga-vesa
case_ 1 --machine vga-novesa
case_ 2 --machine vga-novesa --resident-vesa
case_ 1 --no-vga-bios-1b
case_ 1 --machine ega
case_ 1 --machine cga
case_ 1 --machine mda
case_ 1 --vesa-granularity 0
case_ 2 --vesa-granularity 4
case_ 2 -- ARGUMENTS ARE IGNORED

if [ "$failures" -ne 0 ]; then
  echo "$failures of $n vidprobe cases failed"
  exit 1
fi
echo "all $n vidprobe cases passed"

#!/bin/sh
# Start-up exit codes of the real klt93, run headless, each case in a fresh folder. A run
# whose checks pass reaches the main loop, where the empty script ends it (code 125).
# Usage: start_up_exit_codes.sh KLT93 KLT-LIB
set -u
klt93=$1
kltlib=$2
root=$(mktemp -d)
trap 'chmod -R u+w "$root"; rm -rf "$root"' EXIT
failures=0
n=0

# case EXPECTED-CODE SETUP [OPTIONS...]: SETUP names the files the folder gets.
case_() {
  expected=$1
  setup=$2
  shift 2
  n=$((n + 1))
  bad=0
  dir=$root/case$n
  mkdir "$dir"
  for f in $setup; do
    case $f in
      lib) printf 'menu' >"$root/MENU.MNU" && "$kltlib" create "$dir/KLT.LIB" "$root/MENU.MNU" ;;
      ro-lib) chmod a-w "$dir/KLT.LIB" ;;
      cfg-silent) { head -c 32 /dev/zero; printf '\001'; head -c 50 /dev/zero; } >"$dir/KLT.CFG" ;;
      cfg*) head -c "${f#cfg}" /dev/zero >"$dir/KLT.CFG" ;;
    esac
  done
  (cd "$dir" && "$klt93" --headless "$@" >"$root/out" 2>"$root/err")
  code=$?
  if [ "$code" -ne "$expected" ]; then
    echo "FAIL: [$setup] $*: exit code $code, expected $expected"
    cat "$root/err"
    bad=1
  fi
  if [ -s "$root/out" ]; then
    echo "FAIL: [$setup] $*: wrote to standard output"
    bad=1
  fi
  if [ "$expected" -eq 100 ] || [ "$expected" -eq 125 ]; then
    line='Runtime error 100'
    [ "$expected" -eq 125 ] && line='script ended'
    grep -qx "$line" "$root/err" || {
      echo "FAIL: [$setup] $*: no '$line' line on standard error"
      cat "$root/err"
      bad=1
    }
  elif [ "$expected" -ge 1 ] && [ "$expected" -le 4 ]; then
    # Started directly, the reader says in one line why it ended and where it looked.
    if [ "$(wc -l <"$root/err")" -ne 1 ] || ! grep -q "^klt93: .*${where:-$dir}.*(exit code $expected)" "$root/err"; then
      echo "FAIL: [$setup] $*: expected one line naming ${where:-$dir} and exit code $expected, got:"
      cat "$root/err"
      bad=1
    fi
  elif [ -s "$root/err" ]; then
    echo "FAIL: [$setup] $*: wrote to standard error:"
    cat "$root/err"
    bad=1
  fi
  failures=$((failures + bad))
}

case_ 3 ""
case_ 1 "" --machine vga-novesa --no-mouse
where="mouse driver" case_ 2 "" --no-mouse  # no folder to name
case_ 4 "lib"
case_ 100 "lib cfg50"
case_ 125 "lib cfg-silent"
case_ 3 "lib ro-lib cfg-silent"
case_ 125 "lib cfg-silent" TRELBIX more words
# The folder named first is C: (and leaves the DOS command line); a KLT.LIB in it as well.
mkdir "$root/mag" "$root/mag2" && printf 'menu' >"$root/MENU.MNU" &&
  "$kltlib" create "$root/mag/KLT.LIB" "$root/MENU.MNU" && cp "$root/mag/KLT.LIB" "$root/mag2/klt.lib"
where=$root/mag case_ 4 "" "$root/mag"
where=$root/mag2 case_ 4 "" "$root/mag2/klt.lib"
case_ 3 "" "$root/no-such-folder"  # no path: an ordinary DOS word
# Music configured (soundDevice 0), but the library holds no KLT.001: exit code 1.
case_ 1 "lib cfg83"
case_ 1 "lib cfg84"

if [ "$failures" -ne 0 ]; then
  echo "$failures of $n start-up cases failed"
  exit 1
fi
echo "all $n start-up cases passed"

#!/bin/sh
# klt-make-disks given a folder with other files refuses it and removes nothing; given one
# with only old disks, it makes them anew.
# Usage: keeps_other_folders_test.sh KLT-MAKE-DISKS WORK
set -u
tool=$1
work=$2
rm -rf "$work"
mkdir -p "$work/other/disk1" "$work/inputs"
echo kept >"$work/other/notes.txt"
echo old >"$work/other/disk1/STALE.TXT"
for f in installer reader probe; do echo "$f" >"$work/inputs/$f"; done
printf 'LIBRARY' >"$work/inputs/KLT.LIB"
in=$work/inputs
failures=0

if "$tool" "$work/other" "$in/installer" "$in/reader" "$in/probe" "$in/KLT.LIB" 2>"$work/err"; then
  echo "FAIL: a folder with other files was accepted"; failures=$((failures + 1))
fi
grep -q "notes.txt" "$work/err" || { echo "FAIL: the refusal does not name the file"; failures=$((failures + 1)); }
[ -f "$work/other/notes.txt" ] && [ -f "$work/other/disk1/STALE.TXT" ] ||
  { echo "FAIL: files of the refused folder were removed"; failures=$((failures + 1)); }

rm "$work/other/notes.txt"
"$tool" "$work/other" "$in/installer" "$in/reader" "$in/probe" "$in/KLT.LIB" ||
  { echo "FAIL: old disks were not made anew"; failures=$((failures + 1)); }
[ ! -e "$work/other/disk1/STALE.TXT" ] && [ "$(cat "$work/other/disk1/KLT.001" "$work/other/disk2/KLT.002")" = LIBRARY ] ||
  { echo "FAIL: the disks made anew are not the inputs"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] && echo "klt-make-disks: other folders kept"
exit "$failures"

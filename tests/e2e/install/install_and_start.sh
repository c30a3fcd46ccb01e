#!/bin/sh
# The whole story, headless: the installer puts the magazine from the two distribution disks
# onto C:, then klt runs the start batch it wrote, on machines with and without a VESA BIOS,
# without a mouse and without KLT.CFG.
# Usage: install_and_start.sh KLT-INSTALL KLT DIST PNG-SAME
set -u
install=$1
klt=$2
dist=$3
pngsame=$4
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
same() {  # same FILE1 FILE2 WHAT
  cmp -s "$1" "$2" || fail "$3: $1 differs from $2"
}

# --- The installation: the preset path, the disk prompt answered by the second disk.
mkdir "$root/c"
cat >"$root/install.script" <<'SCRIPT'
wait 200
key Down
key Down
key Down
key Enter
wait 100
key Enter
wait 300
screenshot prompt.txt
key Enter
wait 300
screenshot prompt-again.txt
insert-disk A 2
key Enter
SCRIPT
(cd "$root" && "$install" --headless --script install.script --mount "A=$dist/disk1,$dist/disk2" \
  --mount C=c --drive A >out 2>err)
code=$?
[ $code -eq 0 ] || fail "installation: exit code $code ($(cat "$root/err"))"
[ "$(cat "$root/out")" = "Type KLT to start !" ] || fail "installation: printed '$(cat "$root/out")'"
grep -q "INSERT DISK #2" "$root/prompt.txt" || fail "no prompt for disk 2"
grep -q "INSERT DISK #2" "$root/prompt-again.txt" || fail "the prompt did not repeat on disk 1"
k=$root/c/KLT
same "$k/SETUP.EXE" "$dist/disk1/INSTALL.EXE" SETUP.EXE
for f in KLT93.EXE VESA.LIB VIDPROBE.EXE; do same "$k/$f" "$dist/disk1/$f" "$f"; done
cat "$dist/disk1/KLT.001" "$dist/disk2/KLT.002" >"$root/joined"
same "$k/KLT.LIB" "$root/joined" KLT.LIB
grep -q "stand-in" "$k/AHEAD.EXE" 2>/dev/null || fail "no AHEAD.EXE driver (the card is not recognised: row 1)"
[ "$(wc -c <"$k/KLT.CFG")" -eq 83 ] || fail "KLT.CFG is not 83 bytes"
[ "$(wc -l <"$k/KLT.BAT")" -eq 37 ] || fail "KLT.BAT is not 37 lines"
[ "$(ls "$k" | wc -l)" -eq 8 ] || fail "the folder holds $(ls "$k" | tr '\n' ' ')"

# --- A target two levels deep cannot be made: nothing is installed.
mkdir "$root/c2"
cat >"$root/deep.script" <<'SCRIPT'
wait 200
key Down
key Down
key Down
key Enter
wait 100
key Alt+D
type C:\NEW\KLT
key Enter
wait 100
screenshot deep.txt
key Enter
SCRIPT
(cd "$root" && "$install" --headless --script deep.script --mount "A=$dist/disk1,$dist/disk2" \
  --mount C=c2 --drive A >out 2>err)
code=$?
[ $code -eq 0 ] || fail "two levels: exit code $code"
grep -q "Cannot create directory!" "$root/deep.txt" || fail "two levels: no message"
[ "$(cat "$root/out")" = "Nothing was installed." ] || fail "two levels: printed '$(cat "$root/out")'"
[ -z "$(ls "$root/c2")" ] || fail "two levels: something was made"

# --- klt in the installed folder. The reader shows its menu, then the exit button ends it.
cat >"$root/read.script" <<SCRIPT
wait 3000
screenshot $root/menu.png
click 254 566
wait 1000
SCRIPT
for machine in vga-novesa vga-vesa; do
  (cd "$k" && "$klt" --headless --script "$root/read.script" --machine $machine --mount C=. \
    >"$root/out" 2>"$root/err")
  code=$?
  [ $code -eq 0 ] || fail "klt on $machine: exit code $code ($(cat "$root/err"))"
  [ -z "$(cat "$root/out")" ] || fail "klt on $machine printed '$(cat "$root/out")'"
  mv "$root/menu.png" "$root/menu-$machine.png" 2>/dev/null || fail "klt on $machine: no menu"
done
"$pngsame" "$root/menu-vga-novesa.png" "$root/menu-vga-vesa.png" >/dev/null ||
  fail "the menu differs with the resident driver"

(cd "$k" && "$klt" --headless --no-mouse --mount C=. >"$root/out" 2>"$root/err")
code=$?
[ $code -eq 2 ] || fail "--no-mouse: exit code $code"
[ "$(cat "$root/out")" = "ERROR: Mouse driver not installed!" ] || fail "--no-mouse: '$(cat "$root/out")'"

# A DOS word names another batch file, with or without its extension.
printf '@ECHO hello\r\n' >"$k/HELLO.BAT"
for word in HELLO hello.bat; do
  (cd "$k" && "$klt" --headless --mount C=. $word >"$root/out" 2>"$root/err")
  code=$?
  [ $code -eq 0 ] && [ "$(cat "$root/out")" = "hello" ] ||
    fail "klt $word: exit code $code, '$(cat "$root/out")' ($(cat "$root/err"))"
done
rm "$k/HELLO.BAT"

rm "$k/KLT.CFG"
(cd "$k" && "$klt" --headless --mount C=. >"$root/out" 2>"$root/err")
code=$?
[ $code -eq 4 ] || fail "no KLT.CFG: exit code $code"
printf 'ERROR: Config file not found!\nPlease, run INSTALL.EXE!\n' >"$root/expected"
same "$root/out" "$root/expected" "no KLT.CFG: the two lines"

[ $failures -eq 0 ] && echo "installed and started"
exit $((failures > 0))

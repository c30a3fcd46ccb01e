#!/bin/sh
# Runs COMMAND on a fresh virtual X server (xvfb-run -a) and exits with COMMAND's own code.
# xvfb-run's own troubles are not the command's: a server that would not start (two runs
# picking the same display at once) is tried again, up to three times, and a failure to
# clean up xvfb-run's temporary folder after the command ran does not hide its code.
# usage: xvfb_session.sh SCREEN COMMAND [ARGS...]   (SCREEN e.g. 1700x1300x24)
set -u
screen=$1
shift
codefile=$(mktemp)
trap 'rm -f "$codefile"' EXIT
for attempt in 1 2 3; do
  : >"$codefile"
  xvfb-run -a -s "-screen 0 $screen" sh -c '"$@"; echo $? >"$0"' "$codefile" "$@"
  xvfb=$?
  code=$(cat "$codefile")
  [ -n "$code" ] && exit "$code"
  echo "xvfb_session: the X server did not start (xvfb-run ended with $xvfb), attempt $attempt" >&2
  sleep 1
done
exit 1

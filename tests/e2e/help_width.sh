#!/bin/sh
# Every program's --help (and klt-make's command helps) fits an 80-column terminal: lines of
# at most 79 characters, so that none wraps.
# Usage: help_width.sh PROGRAM... ; a PROGRAM of the form 'klt-make:CMD' runs 'klt-make CMD --help'.
failures=0
for arg in "$@"; do
  program=${arg%%:*}
  command=
  [ "$program" != "$arg" ] && command=${arg#*:}
  out=$("$program" $command --help 2>&1) || { echo "$arg: --help failed"; failures=$((failures + 1)); continue; }
  long=$(printf '%s\n' "$out" | awk 'length($0) > 79 { printf "  %d: %s\n", length($0), $0 }')
  if [ -n "$long" ]; then
    echo "$(basename "$program") $command: lines over 79 characters:"
    echo "$long"
    failures=$((failures + 1))
  fi
done
exit $((failures > 0))

#!/bin/sh
# A short fuzzing run of one harness over its seeds, as a regression test: the harness still
# builds and runs, and no input it meets within SECONDS ends in a crash, a hang or a sanitizer
# report. New inputs go to a scratch corpus that is removed afterwards; what fails is kept as
# ARTIFACTS/<harness>-crash-... for replay.
# usage: regression.sh HARNESS SEEDS SECONDS ARTIFACTS [libFuzzer options...]
set -u
harness=$1
seeds=$2
seconds=$3
artifacts=$4
shift 4
if [ ! -d "$seeds" ] || [ -z "$(ls -A "$seeds" 2>/dev/null)" ]; then
  echo "skipped: no seeds in $seeds"
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$artifacts"
name=$(basename "$harness")
# A fixed seed keeps the run the same from one test to the next.
"$harness" "$scratch" "$seeds" -seed=1 -max_total_time="$seconds" -timeout=60 \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/$name-" "$@" 2>"$scratch/log"
code=$?
grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+ +DONE)" "$scratch/log"
if [ "$code" != 0 ]; then
  tail -n 60 "$scratch/log"
  echo "$name: ended with $code"
  exit 1
fi

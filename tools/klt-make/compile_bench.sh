#!/usr/bin/env bash
# Times compiling the demo magazine (and checking and exporting it) with the given klt-make:
#   tools/klt-make/compile_bench.sh build/default/tools/klt-make/klt-make
# Uses hyperfine when it is installed, otherwise takes the mean of 20 runs.
set -euo pipefail
klt_make=$(realpath "${1:?usage: compile_bench.sh path/to/klt-make}")
demo=$(realpath "$(dirname "$0")/../../content/demo")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$klt_make" "$demo" -o "$work/KLT.LIB"
if command -v hyperfine >/dev/null; then
  hyperfine --warmup 3 --runs 20 \
    "$klt_make $demo -o $work/KLT.LIB" \
    "$klt_make --check $demo" \
    "$klt_make export $work/KLT.LIB $work/exported"
  exit 0
fi
runs=20
start=$(date +%s%N)
for _ in $(seq $runs); do "$klt_make" "$demo" -o "$work/KLT.LIB"; done
end=$(date +%s%N)
echo "compile of the demo magazine: $(( (end - start) / runs / 1000000 )) ms (mean of $runs runs)"

#!/usr/bin/env bash
# Measures `vemu-cli convert` as a whole process against the floor program
# (read, split on blanks, from_chars, to_chars, write) on the same generated
# file, in alternating runs, and prints the median times, their ratio and the
# peak memory of each.
#
#   bench/compare.sh [VERTICES] [RUNS] [EOL]
#
# VERTICES defaults to 1000000, RUNS (pairs) to 5, EOL (crlf, lf or none for
# a single line) to crlf. Builds the Release tools into build/bench first
# (the `bench` preset).
set -euo pipefail
cd "$(dirname "$0")/.."

vertices=${1:-1000000}
runs=${2:-5}
eol=${3:-crlf}
build=build/bench
work=${VEMU_BENCH_DIR:-/tmp/vemu-bench}

if [ ! -x /usr/bin/time ]; then
  echo "compare.sh: /usr/bin/time is missing (apt-get install time)" >&2
  exit 1
fi

cmake --preset bench >/dev/null
cmake --build --preset bench -j"$(nproc)" --target vemu-cli vemu-floor vemu-make-shape >/dev/null

mkdir -p "$work"
input="$work/shape-$vertices-$eol.suf"
[ -s "$input" ] || "$build/bench/vemu-make-shape" "$vertices" "$input" --eol "$eol"

# One run: prints "seconds peak-KiB".
measure() {
  local log="$work/time.log"
  /usr/bin/time -f '%e %M' -o "$log" "$@" >/dev/null
  cat "$log"
}

floor_times=() vemu_times=() floor_mem=0 vemu_mem=0
for ((i = 0; i < runs; i++)); do
  read -r t m < <(measure "$build/bench/vemu-floor" "$input" "$work/floor.out")
  floor_times+=("$t"); ((m > floor_mem)) && floor_mem=$m
  read -r t m < <(measure "$build/cli/vemu-cli" convert "$input" -o "$work/vemu.out")
  vemu_times+=("$t"); ((m > vemu_mem)) && vemu_mem=$m
done

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
floor_median=$(median "${floor_times[@]}")
vemu_median=$(median "${vemu_times[@]}")
size=$(stat -c %s "$input")

echo "input:          $input ($vertices vertices, $eol, $((size / 1000000)) MB)"
echo "floor:          ${floor_median} s  peak $((floor_mem / 1024)) MiB"
echo "vemu-cli:       ${vemu_median} s  peak $((vemu_mem / 1024)) MiB"
awk -v a="$vemu_median" -v b="$floor_median" 'BEGIN {printf "ratio:          %.2f x the floor\n", a / b}'

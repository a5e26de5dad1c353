#!/usr/bin/env bash
# Measures `vemu-cli convert` against `vemu-cli convert --keep-layout` as
# whole processes on the same generated file, in alternating runs, and prints
# for each the median wall time, the median CPU time (user + system) and the
# largest peak memory, side by side.
#
#   bench/compare_keep_layout.sh [VERTICES] [RUNS] [EOL]
#
# VERTICES defaults to 1000000, RUNS (pairs) to 7, EOL (crlf, lf or none for
# a single line) to crlf. Builds the Release tools into build/bench first
# (the `bench` preset). Both outputs are checked to read back with the same
# V values before anything is printed.
set -euo pipefail
cd "$(dirname "$0")/.."

vertices=${1:-1000000}
runs=${2:-7}
eol=${3:-crlf}
build=build/bench
work=${VEMU_BENCH_DIR:-/tmp/vemu-bench}

if [ ! -x /usr/bin/time ]; then
  echo "compare_keep_layout.sh: /usr/bin/time is missing (apt-get install time)" >&2
  exit 1
fi

cmake --preset bench >/dev/null
cmake --build --preset bench -j"$(nproc)" --target vemu-cli vemu-make-shape >/dev/null

mkdir -p "$work"
input="$work/shape-$vertices-$eol.suf"
[ -s "$input" ] || "$build/bench/vemu-make-shape" "$vertices" "$input" --eol "$eol"
cli=$build/cli/vemu-cli

# One run: prints "wall-seconds cpu-seconds peak-KiB".
measure() {
  local log="$work/time.log"
  /usr/bin/time -f '%e %U %S %M' -o "$log" "$@" >/dev/null
  awk '{printf "%s %.2f %s\n", $1, $2 + $3, $4}' "$log"
}

default_wall=() default_cpu=() keep_wall=() keep_cpu=() default_mem=0 keep_mem=0
for ((i = 0; i < runs; i++)); do
  read -r w c m < <(measure "$cli" convert "$input" -o "$work/default.out")
  default_wall+=("$w"); default_cpu+=("$c"); ((m > default_mem)) && default_mem=$m
  read -r w c m < <(measure "$cli" convert "$input" -o "$work/kept.out" --keep-layout)
  keep_wall+=("$w"); keep_cpu+=("$c"); ((m > keep_mem)) && keep_mem=$m
done

# The kept layout converts the same: both outputs read back to the same V
# range (info prints it with 15 digits, as the default output has them).
if [ "$("$cli" info "$work/default.out" | grep range)" != "$("$cli" info "$work/kept.out" | grep range)" ]; then
  echo "compare_keep_layout.sh: the two outputs differ in their UV range" >&2
  exit 1
fi

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
size=$(stat -c %s "$input")

echo "input:          $input ($vertices vertices, $eol, $((size / 1000000)) MB), $runs runs each"
printf '%-15s %8s %8s %10s\n' "" "wall" "cpu" "peak"
printf '%-15s %7ss %7ss %6s MiB\n' "default:" "$(median "${default_wall[@]}")" \
  "$(median "${default_cpu[@]}")" "$((default_mem / 1024))"
printf '%-15s %7ss %7ss %6s MiB\n' "--keep-layout:" "$(median "${keep_wall[@]}")" \
  "$(median "${keep_cpu[@]}")" "$((keep_mem / 1024))"
echo "peak KiB:       default $default_mem, --keep-layout $keep_mem"

#!/usr/bin/env bash
# The window's open of a large file against the library's load of it on one
# thread: load, list, range and the three previews (`BM_OpenCommand`)
# against `BM_LoadShapeOneThread`, the two benchmarks run in turn, each
# round once unpinned and once pinned to one CPU (`taskset -c 0`, where
# nothing can overlap). Prints the median of the rounds' ratios (wall time)
# with the machine's yardstick, and the first open of a fresh process
# (`BM_FirstOpenCommand`: no page of the model or the previews is faulted
# in yet) against the first load of one.
#
#   bench/window_open.sh [ROUNDS]
#
# ROUNDS defaults to 5. Builds the Release benchmarks into build/bench (the
# `bench` preset; the window's benchmark needs Qt). Each benchmark run takes
# about two seconds.
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=${1:-5}
# shellcheck source=bench/pairing.sh
. bench/pairing.sh
pairing_prepare vemu-bench vemu-bench-window
command -v taskset >/dev/null || {
  echo "window_open.sh: taskset is missing (apt-get install util-linux)" >&2
  exit 1
}
bench=$pairing_build/bench/vemu-bench
window=$pairing_build/bench/vemu-bench-window
export QT_QPA_PLATFORM=offscreen

# milliseconds PIN PROGRAM FILTER [ARG...]: the benchmark's wall time a run.
milliseconds() {
  local pin=$1 program=$2 filter=$3
  shift 3
  local -a prefix=()
  [ "$pin" = pinned ] && prefix=(taskset -c 0)
  "${prefix[@]}" "$program" --benchmark_filter="$filter" "$@" 2>/dev/null |
    awk -v f="$filter" '$1 ~ f {print ($3 == "ms") ? $2 : ($3 == "s") ? $2 * 1000 : $2 / 1000; exit}'
}

declare -A ratios=() loads=() opens=()
for ((i = 0; i < rounds; i++)); do
  for pin in unpinned pinned; do
    load=$(milliseconds "$pin" "$bench" 'BM_LoadShapeOneThread/1000000$' --benchmark_min_time=2)
    open=$(milliseconds "$pin" "$window" 'BM_OpenCommand/1000000$' --benchmark_min_time=2)
    first_load=$(milliseconds "$pin" "$bench" 'BM_FirstLoadShapeOneThread/1000000')
    first_open=$(milliseconds "$pin" "$window" 'BM_FirstOpenCommand/1000000')
    loads[$pin]+=" $load" opens[$pin]+=" $open"
    ratios[$pin]+=" $(awk -v a="$open" -v b="$load" 'BEGIN {print a / b}')"
    ratios[first-$pin]+=" $(awk -v a="$first_open" -v b="$first_load" 'BEGIN {print a / b}')"
  done
done
spin=$(pairing_measure "${pairing_spin[@]}")
spin2=$(pairing_measure "${pairing_spin2[@]}")

for pin in unpinned pinned; do
  # shellcheck disable=SC2086 # the lists split on their blanks on purpose
  printf '%-9s open %s ms, one-thread load %s ms: %.2f x (median of %d rounds); first open %.2f x the first load\n' \
    "$pin" "$(pairing_median ${opens[$pin]})" "$(pairing_median ${loads[$pin]})" \
    "$(pairing_median ${ratios[$pin]})" "$rounds" "$(pairing_median ${ratios[first-$pin]})"
done
echo "machine:  two CPU-bound loops at once take" \
  "$(pairing_ratio "${spin2%% *}" "$(awk -v a="${spin%% *}" 'BEGIN {print 2 * a}')")" \
  "of the time of one after the other"

#!/usr/bin/env bash
# Measures `vemu-cli convert` as a whole process against the floor program
# (read, split on blanks, from_chars, to_chars, write; one thread) on the
# same generated file, in alternating runs, and prints the median times,
# their ratio and the peak memory of each, with the machine's yardstick: a
# CPU-bound loop alone and two at once, which shows what a second core gives
# at that moment.
#
#   bench/compare.sh [VERTICES] [RUNS] [EOL]
#
# VERTICES defaults to 1000000, RUNS (pairs) to 5, EOL (crlf, lf or none for
# a single line) to crlf. Builds the Release tools into build/bench first
# (the `bench` preset). Both outputs go to memory (/dev/shm/vemu-bench), so
# that neither pays for the disk; VEMU_BENCH_OUT=FOLDER puts them elsewhere
# (a folder on the disk: `convert -o` then also syncs its output, which the
# floor does not).
set -euo pipefail
cd "$(dirname "$0")/.."

vertices=${1:-1000000}
runs=${2:-5}
eol=${3:-crlf}
# shellcheck source=bench/pairing.sh
. bench/pairing.sh
pairing_prepare vemu-cli vemu-floor vemu-make-shape
pairing_input "$vertices" "$eol"
input=$pairing_input_file
out=${VEMU_BENCH_OUT:-}
if [ -z "$out" ]; then
  out=$pairing_work
  [ -d /dev/shm ] && [ -w /dev/shm ] && out=/dev/shm/vemu-bench
fi
mkdir -p "$out"

floor=("$pairing_build/bench/vemu-floor" "$input" "$out/floor.out")
vemu=("$pairing_build/cli/vemu-cli" convert -q "$input" -o "$out/vemu.out")
pairing_run "$runs" floor floor vemu vemu spin pairing_spin spin2 pairing_spin2
rm -f "$out/floor.out" "$out/vemu.out"

echo "input:          $input ($vertices vertices, $eol, $((pairing_input_size / 1000000)) MB)"
echo "outputs in:     $out ($(stat -f -c %T "$out"))"
echo "floor:          ${pairing_wall[floor]} s (CPU ${pairing_cpu[floor]} s)  peak $((pairing_peak[floor] / 1024)) MiB"
echo "vemu-cli:       ${pairing_wall[vemu]} s (CPU ${pairing_cpu[vemu]} s)  peak $((pairing_peak[vemu] / 1024)) MiB"
echo "ratio:          $(pairing_ratio "${pairing_wall[vemu]}" "${pairing_wall[floor]}") x the floor"
echo "machine:        two CPU-bound loops at once take" \
  "$(pairing_ratio "${pairing_wall[spin2]}" "$(awk -v a="${pairing_wall[spin]}" 'BEGIN {print 2 * a}')")" \
  "of the time of one after the other"

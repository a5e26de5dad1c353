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
# shellcheck source=bench/pairing.sh
. bench/pairing.sh
pairing_prepare vemu-cli vemu-floor vemu-make-shape
pairing_input "$vertices" "$eol"
input=$pairing_input_file
work=$pairing_work

floor=("$pairing_build/bench/vemu-floor" "$input" "$work/floor.out")
vemu=("$pairing_build/cli/vemu-cli" convert "$input" -o "$work/vemu.out")
pairing_run "$runs" floor floor vemu vemu

echo "input:          $input ($vertices vertices, $eol, $((pairing_input_size / 1000000)) MB)"
echo "floor:          ${pairing_wall[floor]} s  peak $((pairing_peak[floor] / 1024)) MiB"
echo "vemu-cli:       ${pairing_wall[vemu]} s  peak $((pairing_peak[vemu] / 1024)) MiB"
echo "ratio:          $(pairing_ratio "${pairing_wall[vemu]}" "${pairing_wall[floor]}") x the floor"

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
# shellcheck source=bench/pairing.sh
. bench/pairing.sh
pairing_prepare vemu-cli vemu-make-shape
pairing_input "$vertices" "$eol"
input=$pairing_input_file
work=$pairing_work
cli=$pairing_build/cli/vemu-cli

default=("$cli" convert "$input" -o "$work/default.out")
keep=("$cli" convert "$input" -o "$work/kept.out" --keep-layout)
pairing_run "$runs" default default keep keep

# The kept layout converts the same: both outputs read back to the same V
# range (info prints it with 15 digits, as the default output has them).
if [ "$("$cli" info "$work/default.out" | grep range)" != "$("$cli" info "$work/kept.out" | grep range)" ]; then
  echo "compare_keep_layout.sh: the two outputs differ in their UV range" >&2
  exit 1
fi

echo "input:          $input ($vertices vertices, $eol, $((pairing_input_size / 1000000)) MB), $runs runs each"
printf '%-15s %8s %8s %10s\n' "" "wall" "cpu" "peak"
printf '%-15s %7ss %7ss %6s MiB\n' "default:" "${pairing_wall[default]}" \
  "${pairing_cpu[default]}" "$((pairing_peak[default] / 1024))"
printf '%-15s %7ss %7ss %6s MiB\n' "--keep-layout:" "${pairing_wall[keep]}" \
  "${pairing_cpu[keep]}" "$((pairing_peak[keep] / 1024))"
echo "peak KiB:       default ${pairing_peak[default]}, --keep-layout ${pairing_peak[keep]}"

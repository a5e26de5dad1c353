#!/usr/bin/env bash
# Measures `vemu-cli convert --out-dir` on an archive: a generated tree of 400
# shapes of mixed sizes in nested folders, converted with --jobs 1 and
# --jobs 2, against one single file holding as many vertices. Prints the
# median times and, as medians of each round's ratios, the speed-up of the
# second job and the throughput per core relative to the single file.
#
#   bench/archive.sh [RUNS]
#
# RUNS (rounds of the three runs, alternating) defaults to 5. Builds the
# Release tools into build/bench first (the `bench` preset), unless
# VEMU_BENCH_BUILD names a build folder that already has them.
# VEMU_BENCH_ARGS adds options to both runs of the tree (e.g. --sync).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-5}
work=${VEMU_BENCH_DIR:-/tmp/vemu-bench}/archive
build=${VEMU_BENCH_BUILD:-}
read -r -a extra <<<"${VEMU_BENCH_ARGS:-}"

if [ -z "$build" ]; then
  build=build/bench
  cmake --preset bench >/dev/null
  cmake --build --preset bench -j"$(nproc)" --target vemu-cli vemu-make-shape >/dev/null
fi
cli=$build/cli/vemu-cli
make_shape=$build/bench/vemu-make-shape

# 400 files in 20 folders of 4 levels; sizes cycle through 40, 120, 250 and
# 600 vertices with both line ends, as an archive gathered over years would.
tree=$work/tree
if [ ! -f "$work/tree.done" ]; then
  rm -rf "$work"
  mkdir -p "$tree"
  sizes=(40 120 250 600)
  total=0
  for ((i = 0; i < 400; i++)); do
    folder=$tree/set$((i % 5))/part$((i / 5 % 4))/batch$((i % 3))
    mkdir -p "$folder"
    vertices=${sizes[i % 4]}
    eol=crlf
    ((i % 3 == 0)) && eol=lf
    "$make_shape" "$vertices" "$folder/shape$i.suf" --eol "$eol"
    total=$((total + vertices))
  done
  "$make_shape" "$total" "$work/single.suf"
  echo "$total" >"$work/tree.done"
fi
total=$(cat "$work/tree.done")

# One run: prints its seconds, to the millisecond: a run takes about a tenth
# of a second, so whole hundredths would move the ratios by several per cent.
measure() {
  local start end
  start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1
  end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}

# What the machine's two cores give right now, as the yardstick for the
# speed-up (bench/pairing.sh).
# shellcheck source=bench/pairing.sh
. bench/pairing.sh

jobs1=() jobs2=() single=() spin1=() spin2=()
for ((i = 0; i < runs; i++)); do
  spin1+=("$(measure "${pairing_spin[@]}")")
  spin2+=("$(measure "${pairing_spin2[@]}")")
  rm -rf "$work/out1" "$work/out2"
  mkdir -p "$work/out1" "$work/out2"
  jobs1+=("$(measure "$cli" convert "$tree" --out-dir "$work/out1" --jobs 1 -q "${extra[@]}")")
  jobs2+=("$(measure "$cli" convert "$tree" --out-dir "$work/out2" --jobs 2 -q "${extra[@]}")")
  single+=("$(measure "$cli" convert "$work/single.suf" -o "$work/single.out")")
done
diff -r "$work/out1" "$work/out2" >/dev/null || {
  echo "archive.sh: --jobs 1 and --jobs 2 wrote different bytes" >&2
  exit 1
}

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
# The ratios are taken round by round, each from runs made one right after
# the other, and their median printed: on a machine whose speed drifts from
# minute to minute, a ratio of two medians taken over the whole call would
# mix runs made at different speeds.
ratios() { # EXPR over the arrays' i-th entries a, b, c
  local expr=$1 i out=()
  for ((i = 0; i < runs; i++)); do
    out+=("$(awk -v a="${jobs1[i]}" -v b="${jobs2[i]}" -v c="${single[i]}" \
      -v x="${spin1[i]}" -v y="${spin2[i]}" "BEGIN { print $expr }")")
  done
  median "${out[@]}"
}
t1=$(median "${jobs1[@]}")
t2=$(median "${jobs2[@]}")
ts=$(median "${single[@]}")
size=$(du -sk "$tree" | cut -f1)

echo "tree:              400 files, $total vertices, $((size / 1024)) MB on disk ($work)"
echo "--jobs 1:          ${t1} s"
echo "--jobs 2:          ${t2} s"
echo "single file:       ${ts} s (the same $total vertices)"
echo "medians of the ratios of each round:"
printf 'jobs 2 / jobs 1:   %.2f of the time\n' "$(ratios 'b / a')"
printf 'machine:           two CPU-bound loops at once take %.2f of the time of one after the other\n' \
  "$(ratios 'y / (2 * x)')"
printf 'per core vs single file: %.0f %% (--jobs 1), %.0f %% (--jobs 2)\n' \
  "$(ratios '100 * c / a')" "$(ratios '100 * c / (2 * b)')"

#!/usr/bin/env bash
# Checks that an optimisation changed no byte of the output: converts the
# generated shapes with vemu-cli built from REV and from the working tree,
# passes 0, 1 and 2, and compares the files.
#
#   bench/same_output.sh REV [VERTICES]
set -euo pipefail
cd "$(dirname "$0")/.."

rev=${1:?usage: bench/same_output.sh REV [VERTICES]}
vertices=${2:-100000}
work=${VEMU_BENCH_DIR:-/tmp/vemu-bench}
old=$work/old-tree

cmake --preset bench >/dev/null
cmake --build --preset bench -j"$(nproc)" --target vemu-cli vemu-make-shape >/dev/null
rm -rf "$old"
git worktree add -q --detach "$old" "$rev"
trap 'git worktree remove --force "$old"' EXIT
cmake -S "$old" -B "$old/build" -DCMAKE_BUILD_TYPE=Release -DVEMU_BUILD_APP=OFF \
  -DVEMU_BUILD_TESTS=OFF >/dev/null
cmake --build "$old/build" -j"$(nproc)" --target vemu-cli >/dev/null

status=0
for eol in crlf lf none; do
  input=$work/shape-$vertices-$eol.suf
  [ -s "$input" ] || build/bench/bench/vemu-make-shape "$vertices" "$input" --eol "$eol"
  for passes in 0 1 2; do
    "$old/build/cli/vemu-cli" convert "$input" -o "$work/before.suf" --passes "$passes"
    build/bench/cli/vemu-cli convert "$input" -o "$work/after.suf" --passes "$passes"
    if cmp -s "$work/before.suf" "$work/after.suf"; then
      echo "same bytes: $eol, passes $passes"
    else
      echo "DIFFERENT:  $eol, passes $passes"
      status=1
    fi
  done
done
exit $status

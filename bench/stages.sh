#!/usr/bin/env bash
# Where the time of one `vemu-cli convert` goes, stage by stage: samples a
# run on one core with perf (Debian's linux-perf) and sums the samples of
# each stage's functions.
#
#   bench/stages.sh [VERTICES] [EOL] [CORES]
#
# VERTICES defaults to 1000000, EOL (crlf, lf or none) to crlf, CORES to 1
# (the run is pinned to that many CPUs with taskset; with 2 the threads show
# up as well). The output goes to memory (/dev/shm) unless VEMU_BENCH_OUT
# says otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."

vertices=${1:-1000000}
eol=${2:-crlf}
cores=${3:-1}
if ! command -v perf >/dev/null; then
  echo "stages.sh: perf is missing (apt-get install linux-perf)" >&2
  exit 1
fi
# shellcheck source=bench/pairing.sh
. bench/pairing.sh
pairing_prepare vemu-cli vemu-make-shape
pairing_input "$vertices" "$eol"
out=${VEMU_BENCH_OUT:-/dev/shm/vemu-bench}
mkdir -p "$out"

cpus=$(seq -s, 0 $((cores - 1)))
perf record -q -F 4000 -o "$pairing_work/perf.data" \
  taskset -c "$cpus" "$pairing_build/cli/vemu-cli" convert -q "$pairing_input_file" \
  -o "$out/stages.out" 2>/dev/null
rm -f "$out/stages.out"

# One line per symbol: "percent symbol", kernel symbols marked [k].
perf report -q -i "$pairing_work/perf.data" --no-children --sort sym --stdio 2>/dev/null |
  awk '
    /^ *[0-9.]+%/ {
      pct = $1; sub("%", "", pct)
      kernel = ($2 == "[k]")
      sym = $0; sub(/^ *[0-9.]+% +\[[.k]\] /, "", sym)
      if (kernel) {
        if (sym ~ /clear_page|fault|folio|huge_pmd|pvm_/) stage = "page faults: the memory the model takes"
        else if (sym ~ /copy_to_iter|filemap_read|filemap_get/) stage = "read: the kernel copies the input"
        else if (sym ~ /copy_from_iter|shmem_write|generic_perform_write|shmem_get/) stage = "write: the kernel copies the output"
        else stage = "kernel, other"
      } else if (sym ~ /readWord|readToken|wordLength|skipBlanks|cursor|trimBlanks|memchr|TokenPipeline|OwnTokenReader/) stage = "tokenize: cut the text into words"
      else if (sym ~ /ParseNumber|parseNumber/) stage = "parse numbers"
      else if (sym ~ /loadShape|readModel|readVertices|RecordPool::allocate|addBlock|widenBox/) stage = "build the model"
      else if (sym ~ /TexturedRange|ComputeUVRange|widenUVRange|SelectedBounds|fitSphere/) stage = "range"
      else if (sym ~ /Remap|remapV|atan2|sqrtl/) stage = "remap V"
      else if (sym ~ /numberText|writeShapeText|writeVertex|Decimal|writeFifteen|TextBuffer|ShapeText/) stage = "print numbers"
      else if (sym ~ /deallocate|FreeShape|releaseAll|munmap/) stage = "free the model"
      else if (sym ~ /memmove|memcpy/) stage = "copy bytes (buffers)"
      else stage = "other"
      total[stage] += pct
    }
    END { for (s in total) printf "%6.1f %%  %s\n", total[s], s }' | sort -rn

echo "($vertices vertices, $eol, on $cores core(s); percent of the run's samples)"

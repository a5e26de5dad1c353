#!/usr/bin/env bash
# Bounded fuzzing: builds the libFuzzer targets (the "fuzz" preset, clang with
# address and undefined-behaviour sanitizers) and runs each one for SECONDS
# (default 60) on the seeds with the keyword dictionary.
#
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
#
# Every crash, leak, timeout or out-of-memory input is minimised into
# fuzz/regressions/<target>-<sha1> (the replay tests run that folder), and the
# script exits non-zero. The growing corpus stays in build/fuzz/corpus/, so a
# later run goes on from where this one stopped.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

seconds=${1:-60}
shift || true
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || ((seconds == 0)); then
  echo "usage: scripts/fuzz.sh [SECONDS] [TARGET...]" >&2
  exit 2
fi
targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=(fuzz_reader fuzz_roundtrip fuzz_number fuzz_convert fuzz_keep_layout)
fi

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz.sh: clang++ is missing; run scripts/setup.sh first" >&2
  exit 1
fi

# Two cores at most: the machines are shared.
jobs=$(nproc)
((jobs > 2)) && jobs=2

echo "== fuzz: configure"
cmake --preset fuzz --log-level=WARNING
echo "== fuzz: build"
cmake --build --preset fuzz -j "$jobs" --target "${targets[@]}"

build=build/fuzz
failed=()
for target in "${targets[@]}"; do
  # Number tokens and doubles are short; shape files get room for a few
  # objects with comments, while each run still takes well under a
  # millisecond.
  case $target in
    fuzz_number) max_len=64 seeds=(fuzz/seeds/fuzz_number) ;;
    fuzz_convert) max_len=4096 seeds=(fuzz/seeds/shapes fuzz/seeds/fuzz_convert) ;;
    fuzz_keep_layout) max_len=4096 seeds=(fuzz/seeds/shapes fuzz/seeds/fuzz_keep_layout) ;;
    *) max_len=4096 seeds=(fuzz/seeds/shapes) ;;
  esac
  corpus=$build/corpus/$target
  artifacts=$build/artifacts/$target
  log=$build/logs/$target.log
  mkdir -p "$corpus" "$artifacts" "$build/logs"
  rm -f "$artifacts"/*

  echo "== fuzz: $target for ${seconds}s"
  status=0
  "$build/fuzz/$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 \
    -rss_limit_mb=2048 -dict=fuzz/suf.dict -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$corpus" "${seeds[@]}" fuzz/regressions \
    >"$log" 2>&1 || status=$?
  # -print_final_stats: the number of runs and the time taken.
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  echo "   ${runs:-0} runs, exit status $status, corpus $(find "$corpus" -type f | wc -l) files"

  found=("$artifacts"/*)
  if ((status == 0)) && [[ ! -e "${found[0]}" ]]; then
    continue
  fi
  failed+=("$target")
  grep -E '^(==[0-9]+==ERROR|SUMMARY|.*check failed|.*runtime error)' "$log" | head -20 || true
  echo "   full log: $log"
  for artifact in "${found[@]}"; do
    [[ -e "$artifact" ]] || continue
    name=fuzz/regressions/$target-$(sha1sum "$artifact" | cut -c1-16)
    minimised=$build/artifacts/minimised
    rm -f "$minimised"
    # Minimising re-runs the input many times; a timeout or an
    # out-of-memory input is kept as it is.
    case $(basename "$artifact") in
      crash-* | leak-*)
        "$build/fuzz/$target" -minimize_crash=1 -max_total_time=60 -timeout=10 \
          -exact_artifact_path="$minimised" "$artifact" >"$build/logs/$target-minimise.log" 2>&1 || true
        ;;
    esac
    if [[ -s "$minimised" ]]; then
      cp "$minimised" "$name"
    else
      cp "$artifact" "$name"
    fi
    echo "   saved $(basename "$artifact") as $name"
  done
done

if ((${#failed[@]} > 0)); then
  echo "fuzz.sh: failures in: ${failed[*]} (inputs saved in fuzz/regressions/)" >&2
  exit 1
fi
echo "fuzz.sh: no failure in ${#targets[@]} targets, ${seconds}s each"

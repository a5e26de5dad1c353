#!/usr/bin/env bash
# Runs clang-tidy with the checked-in .clang-tidy over the program's own
# sources (library, converter, window, command line), using the compile
# commands of a configured build. Any finding fails the run.
#   scripts/tidy.sh [BUILD_DIR]   (default build/ci)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build=${1:-build/ci}
if [[ ! -f "$build/compile_commands.json" ]]; then
  echo "tidy.sh: $build/compile_commands.json is missing; configure that build first" >&2
  exit 1
fi

mapfile -t sources < <(git ls-files 'library/src/*.cpp' 'app/core/src/*.cpp' 'app/pictures/*.cpp' 'app/batch/*.cpp' 'app/window/*.cpp' 'cli/*.cpp')
log=$(mktemp "${TMPDIR:-/tmp}/vemu-tidy.XXXXXX")
trap 'rm -f "$log"' EXIT

# One process a source, as many at a time as there are cores. The compile
# commands are GCC's, and may name warnings clang does not have.
if ! printf '%s\0' "${sources[@]}" |
    xargs -0 -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet --warnings-as-errors='*' \
      --extra-arg=-Wno-unknown-warning-option >"$log" 2>&1; then
  grep -E 'warning:|error:' "$log" | sort -u >&2 || cat "$log" >&2
  echo "tidy.sh: clang-tidy found problems (above)" >&2
  exit 1
fi
echo "tidy.sh: ${#sources[@]} sources clean"

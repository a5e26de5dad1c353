#!/usr/bin/env bash
# Sets the machine up, builds everything and runs the whole test suite.
# Exits non-zero as soon as a build or a test fails.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/setup.sh

jobs=$(nproc)

# The sources keep one format (.clang-format); a difference fails the run.
echo "== format"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

# Configure, build and test one CMake preset.
run_preset() {
  local preset=$1
  echo "== $preset: configure"
  cmake --preset "$preset" --log-level=WARNING
  echo "== $preset: build"
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset: test"
  ctest --preset "$preset"
}

run_preset ci

# The Debian package, from the ci build just made: built, checked with
# lintian, and its contents checked without installing it.
echo "== package"
rm -f build/ci/vemu_*.deb
bash scripts/package.sh --output build/ci
bash tests/package/check_package.sh build/ci/vemu_*.deb

# The bug-finding checks of .clang-tidy over the program's sources.
echo "== clang-tidy"
bash scripts/tidy.sh build/ci

# The whole suite again with the address and undefined-behaviour sanitizers
# and leak checking.
run_preset asan

# The library, the core and the command line again under the thread
# sanitizer, for the threads that share a large file's work (no desktop
# program: Qt's own threads are not ours to check).
run_preset tsan

# Bounded fuzzing: a minute per target on the seeds, every crash saved to
# fuzz/regressions/ (VEMU_FUZZ_SECONDS changes the budget).
bash scripts/fuzz.sh "${VEMU_FUZZ_SECONDS:-60}"

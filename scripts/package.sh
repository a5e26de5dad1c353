#!/usr/bin/env bash
# Builds the Debian package vemu_VERSION_ARCH.deb (the version of
# CMakeLists.txt's project()) with both programs, the picture module, the
# manual pages, the bash completion, the menu entry, the .suf file type and
# the icon. Install it with `sudo apt-get install ./vemu_*.deb`.
#
#   scripts/package.sh [--output DIR]   (default: the repository's top folder)
#
# CPack's DEB generator makes it (cmake/packaging.cmake says why not
# dpkg-buildpackage) from the same ci build as scripts/test.sh and
# scripts/run-example.sh, so after either of them this only packages.
# lintian checks the package; an error fails the run.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

output=.
while (($# > 0)); do
  case $1 in
    --output) output=${2:?package.sh: --output needs a folder}; shift 2 ;;
    *) echo "usage: scripts/package.sh [--output DIR]" >&2; exit 2 ;;
  esac
done

bash scripts/setup.sh

echo "== package: build"
cmake --preset ci --log-level=WARNING
cmake --build --preset ci -j "$(nproc)"

echo "== package: cpack"
staging=$PWD/build/ci/package
rm -rf "$staging"
log=$(mktemp "${TMPDIR:-/tmp}/vemu-package.XXXXXX")
trap 'rm -f "$log"' EXIT
# The changelog's date is the last commit's: the same commit gives the same
# package text.
if ! SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || date +%s) \
    cpack --config build/ci/CPackConfig.cmake -B "$staging" >"$log" 2>&1; then
  cat "$log" >&2
  echo "package.sh: cpack failed (output above)" >&2
  exit 1
fi
built=("$staging"/vemu_*.deb)
if ((${#built[@]} != 1)) || [[ ! -f "${built[0]}" ]]; then
  echo "package.sh: cpack made no single vemu_*.deb in $staging" >&2
  exit 1
fi

echo "== package: lintian"
# Warnings are shown, errors fail the run; informational tags and lintian's
# note that it runs as root are left out.
status=0
lintian --fail-on error "${built[0]}" >"$log" 2>&1 || status=$?
grep -v 'running with root privileges' "$log" || true
if ((status != 0)); then
  echo "package.sh: lintian found errors in the package (above)" >&2
  exit 1
fi

mkdir -p "$output"
package=$output/$(basename "${built[0]}")
mv "${built[0]}" "$package"
echo "package.sh: wrote $package"

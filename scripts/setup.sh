#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing Vemu needs.
# Safe to run again: it installs only what is missing and is silent when
# nothing is. Run as root, or as a user who may use sudo.
set -euo pipefail

packages=(
  # compiler and build
  build-essential g++ cmake git clang-format clang-tidy
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # command-line parsing for vemu-cli
  libcli11-dev
  # the JSON of the glTF export
  nlohmann-json3-dev
  # the desktop program, its Japanese font, and headless screenshots
  qt6-base-dev fonts-ipafont-gothic xvfb xauth imagemagick x11-apps xdotool
  # the window's English translation: lupdate, lrelease and their CMake functions
  qt6-tools-dev qt6-l10n-tools
  # Qt's own texts (file dialogs, the buttons of a question) in Japanese
  qt6-translations-l10n
  # fuzzing
  clang libclang-rt-14-dev
  # /usr/bin/time for memory and timing measurements
  time
  # the manual pages' check (groff, man -l) and the JSON check of vemu-cli's tests
  man-db python3
  # the Debian package: its library dependencies (dpkg-shlibdeps, file) and its check
  dpkg-dev file lintian
  # GNU parallel, for the test that runs the archive recipes as the docs write them
  parallel
  # a real browser for the export's check (headless, WebGL through SwiftShader)
  chromium
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  if [[ "$status" != installed ]]; then
    missing+=("$package")
  fi
done

# The checks of the exports: the Khronos glTF validator and three.js, at the
# versions package-lock.json pins (npm is installed with Node on these
# machines and in CI).
export_checks="$(dirname "$0")/../tests/export"
if [[ ! -d "$export_checks/node_modules/gltf-validator" || ! -d "$export_checks/node_modules/three" ]]; then
  if command -v npm >/dev/null 2>&1; then
    echo "setup.sh: installing the export checks' npm packages in tests/export"
    npm ci --prefix "$export_checks" --no-audit --no-fund >/dev/null
  else
    echo "setup.sh: npm is missing: the export checks (tests/export) will be skipped" >&2
  fi
fi

if ((${#missing[@]} == 0)); then
  exit 0
fi

if ((EUID == 0)); then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "setup.sh: these packages are missing and installing them needs root (no sudo found):" >&2
  echo "  ${missing[*]}" >&2
  exit 1
fi

echo "setup.sh: installing ${missing[*]}"
log=$(mktemp "${TMPDIR:-/tmp}/vemu-setup.XXXXXX")
trap 'rm -f "$log"' EXIT

apt_get() {
  # Wait for another apt or dpkg run to finish instead of failing at once.
  if ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
      apt-get -o DPkg::Lock::Timeout=600 "$@" >"$log" 2>&1; then
    cat "$log" >&2
    echo "setup.sh: 'apt-get $*' failed (output above)" >&2
    exit 1
  fi
}

apt_get update
apt_get install -y --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Photographs the desktop program for the README: starts vemu on the example
# globe in a virtual X display, waits until the globe is drawn, saves the
# window as docs/screenshot.png (or the path given) and closes the program.
# With --lang en the window speaks English and the picture goes to
# docs/screenshot-en.png.
#
#   scripts/screenshot.sh [--lang ja|en] [OUTPUT.png]
#
# Uses $VEMU if set, else the most recently built vemu under build/.
# Needs xvfb-run, xdotool and ImageMagick (scripts/setup.sh installs them).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

lang=ja
if [[ ${1:-} == --lang ]]; then
  lang=${2:?screenshot.sh: --lang needs ja or en}
  shift 2
fi
case $lang in
  ja) default_output=docs/screenshot.png ;;
  en) default_output=docs/screenshot-en.png ;;
  *) echo "screenshot.sh: unknown language '$lang' (use ja or en)" >&2; exit 2 ;;
esac
output=${1:-$default_output}
vemu=${VEMU:-}
if [[ -z "$vemu" ]]; then
  vemu=$(find build -type f -name vemu -path '*/app/window/*' -perm -u+x -printf '%T@ %p\n' \
           2>/dev/null | sort -rn | head -n 1 | cut -d' ' -f2-)
fi
if [[ -z "$vemu" || ! -x "$vemu" ]]; then
  echo "screenshot.sh: no vemu program found; build it first (cmake --build --preset dev) or set VEMU" >&2
  exit 1
fi
for tool in xvfb-run xdotool import convert; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "screenshot.sh: $tool is missing; run scripts/setup.sh" >&2
    exit 1
  fi
done
mkdir -p "$(dirname "$output")"

# Everything below runs inside the virtual display.
export VEMU_PROGRAM=$vemu VEMU_SHOT=$output VEMU_LANG=$lang
xvfb-run -a -s '-screen 0 1024x768x24' bash -euo pipefail -c '
  runtime=$(mktemp -d)
  chmod 700 "$runtime"
  export XDG_RUNTIME_DIR=$runtime
  "$VEMU_PROGRAM" --lang "$VEMU_LANG" examples/globe.suf &
  pid=$!
  trap "kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true; rm -rf \"$runtime\"" EXIT

  # The caption names the file once it is open.
  window=$(timeout 30 xdotool search --sync --name "globe\.suf" | head -n 1)
  if [[ -z "$window" ]]; then
    echo "screenshot.sh: the window did not appear" >&2
    exit 1
  fi
  # The previews are painted right after; take the picture once the middle of
  # the XY view is no longer black.
  shot=$(mktemp --suffix=.png)
  for attempt in $(seq 1 50); do
    import -window "$window" "$shot"
    pixel=$(convert "$shot" -format "%[pixel:p{136,136}]" info:)
    if [[ "$pixel" != "black" && "$pixel" != "srgb(0,0,0)" ]]; then
      break
    fi
    sleep 0.1
  done
  mv "$shot" "$VEMU_SHOT"
  chmod 644 "$VEMU_SHOT"
'
echo "screenshot.sh: wrote $output"

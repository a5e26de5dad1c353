#!/usr/bin/env bash
# Photographs the desktop program for the README and docs/: starts vemu on the example
# globe in a virtual X display, waits until the globe is drawn, saves the
# window and closes the program.
#
#   scripts/screenshot.sh [--lang ja|en] [--texture] [OUTPUT.png]
#
# The main window goes to docs/screenshot.png (docs/screenshot-en.png with
# --lang en); with --texture the texture-check window, opened with Ctrl+T,
# goes to docs/texture-window.png.
#
# Uses $VEMU if set, else the most recently built vemu under build/.
# Needs xvfb-run, xdotool and ImageMagick (scripts/setup.sh installs them).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

lang=ja
texture=0
while (($# > 0)); do
  case $1 in
    --lang) lang=${2:?screenshot.sh: --lang needs ja or en}; shift 2 ;;
    --texture) texture=1; shift ;;
    *) break ;;
  esac
done
case $lang/$texture in
  ja/0) default_output=docs/screenshot.png ;;
  en/0) default_output=docs/screenshot-en.png ;;
  ja/1) default_output=docs/texture-window.png ;;
  en/1) default_output=docs/texture-window-en.png ;;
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
for tool in xvfb-run xdotool import convert identify; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "screenshot.sh: $tool is missing; run scripts/setup.sh" >&2
    exit 1
  fi
done
mkdir -p "$(dirname "$output")"

# Everything below runs inside the virtual display.
export VEMU_PROGRAM=$vemu VEMU_SHOT=$output VEMU_LANG=$lang VEMU_TEXTURE=$texture
xvfb-run -a -s '-screen 0 1400x800x24' bash -euo pipefail -c '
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
  if [[ $VEMU_TEXTURE == 1 ]]; then
    # Without a window manager the keyboard goes where the focus is put.
    xdotool windowfocus --sync "$window"
    xdotool key --window "$window" ctrl+t
    window=$(timeout 30 xdotool search --sync --name " - Vemu$" | head -n 1)
    if [[ -z "$window" ]]; then
      echo "screenshot.sh: the texture-check window did not appear" >&2
      exit 1
    fi
  fi
  # Take the picture once the globe is drawn: the middle of the XY view, or
  # of the right pane of the texture check, is no longer black.
  shot=$(mktemp --suffix=.png)
  for attempt in $(seq 1 50); do
    import -window "$window" "$shot"
    if [[ $VEMU_TEXTURE == 1 ]]; then
      x=$(( $(identify -format "%w" "$shot") * 3 / 4 )) y=$(( $(identify -format "%h" "$shot") / 2 ))
    else
      x=136 y=136
    fi
    lit=$(convert "$shot" -format "%[fx:p{$x,$y}.r + p{$x,$y}.g + p{$x,$y}.b > 0 ? 1 : 0]" info:)
    if [[ "$lit" == 1 ]]; then
      break
    fi
    sleep 0.1
  done
  mv "$shot" "$VEMU_SHOT"
  chmod 644 "$VEMU_SHOT"
'
echo "screenshot.sh: wrote $output"

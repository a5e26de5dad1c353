#!/usr/bin/env bash
# Photographs the texture-check window for the README: starts vemu on the
# example globe in a virtual X display, opens the window with Ctrl+T, waits
# until the globe is drawn in it, saves it as docs/texture-window.png (or the
# path given) and closes the program.
#
#   scripts/screenshot-texture.sh [OUTPUT.png]
#
# Uses $VEMU if set, else the most recently built vemu under build/.
# Needs xvfb-run, xdotool and ImageMagick (scripts/setup.sh installs them).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

output=${1:-docs/texture-window.png}
vemu=${VEMU:-}
if [[ -z "$vemu" ]]; then
  vemu=$(find build -type f -name vemu -path '*/app/window/*' -perm -u+x -printf '%T@ %p\n' \
           2>/dev/null | sort -rn | head -n 1 | cut -d' ' -f2-)
fi
if [[ -z "$vemu" || ! -x "$vemu" ]]; then
  echo "screenshot-texture.sh: no vemu program found; build it first (cmake --build --preset dev) or set VEMU" >&2
  exit 1
fi
for tool in xvfb-run xdotool import convert; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "screenshot-texture.sh: $tool is missing; run scripts/setup.sh" >&2
    exit 1
  fi
done
mkdir -p "$(dirname "$output")"

# Everything below runs inside the virtual display.
export VEMU_PROGRAM=$vemu VEMU_SHOT=$output
xvfb-run -a -s '-screen 0 1400x800x24' bash -euo pipefail -c '
  runtime=$(mktemp -d)
  chmod 700 "$runtime"
  export XDG_RUNTIME_DIR=$runtime
  "$VEMU_PROGRAM" examples/globe.suf &
  pid=$!
  trap "kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true; rm -rf \"$runtime\"" EXIT

  # The caption names the file once it is open.
  main=$(timeout 30 xdotool search --sync --name "globe\.suf" | head -n 1)
  if [[ -z "$main" ]]; then
    echo "screenshot-texture.sh: the main window did not appear" >&2
    exit 1
  fi
  # Without a window manager the keyboard goes where the focus is put.
  xdotool windowfocus --sync "$main"
  xdotool key --window "$main" ctrl+t
  window=$(timeout 30 xdotool search --sync --name "テクスチャ確認" | head -n 1)
  if [[ -z "$window" ]]; then
    echo "screenshot-texture.sh: the texture-check window did not appear" >&2
    exit 1
  fi
  # Take the picture once the middle of the right pane is no longer black.
  shot=$(mktemp --suffix=.png)
  for attempt in $(seq 1 50); do
    import -window "$window" "$shot"
    width=$(identify -format "%w" "$shot")
    height=$(identify -format "%h" "$shot")
    x=$((width * 3 / 4)) y=$((height / 2))
    # 1 once that pixel has any colour (an all-black shot is saved as grey).
    lit=$(convert "$shot" -format "%[fx:p{$x,$y}.r + p{$x,$y}.g + p{$x,$y}.b > 0 ? 1 : 0]" info:)
    if [[ "$lit" == 1 ]]; then
      break
    fi
    sleep 0.1
  done
  mv "$shot" "$VEMU_SHOT"
  chmod 644 "$VEMU_SHOT"
'
echo "screenshot-texture.sh: wrote $output"

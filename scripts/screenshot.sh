#!/usr/bin/env bash
# Photographs the desktop program for the README and docs/: starts vemu on the example
# globe in a virtual X display, waits until the globe is drawn, saves the
# window and closes the program.
#
#   scripts/screenshot.sh [--lang ja|en] [--texture | --go-menu | --progress | --folder] [OUTPUT.png]
#
# The main window goes to docs/screenshot.png (docs/screenshot-en.png with
# --lang en); with --texture the texture-check window, opened with Ctrl+T,
# goes to docs/texture-window.png. With --go-menu the window with Go's
# context menu open, its extent submenu shown, goes to docs/go-menu.png;
# with --progress the progress box of a 1,000,000-vertex open (a shape the
# script writes) to docs/progress.png. With --folder the progress box of
# "Convert a folder…" on a folder of shapes the script writes, to
# docs/folder-progress.png.
# Both with -en before .png for --lang en.
#
# Uses $VEMU if set, else the most recently built vemu under build/.
# Needs xvfb-run, xdotool and ImageMagick (scripts/setup.sh installs them).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

lang=ja
texture=0
scene=window
while (($# > 0)); do
  case $1 in
    --lang) lang=${2:?screenshot.sh: --lang needs ja or en}; shift 2 ;;
    --texture) texture=1; scene=texture; shift ;;
    --go-menu) scene=go-menu; shift ;;
    --progress) scene=progress; shift ;;
    --folder) scene=folder-progress; shift ;;
    *) break ;;
  esac
done
case $lang/$scene in
  ja/window) default_output=docs/screenshot.png ;;
  en/window) default_output=docs/screenshot-en.png ;;
  ja/texture) default_output=docs/texture-window.png ;;
  en/texture) default_output=docs/texture-window-en.png ;;
  ja/go-menu | ja/progress | ja/folder-progress) default_output=docs/$scene.png ;;
  en/go-menu | en/progress | en/folder-progress) default_output=docs/$scene-en.png ;;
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

if [[ $scene == folder-progress ]]; then
  # Sixteen shapes of 160,000 vertices each and a broken one, several
  # seconds of work for two cores: long enough to see the box with some
  # files done.
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/in/part" "$work/out"
  for n in $(seq 1 16); do
    folder=$work/in
    if ((n > 10)); then folder=$work/in/part; fi
    awk -v n="$n" 'BEGIN {
      print "obj suf tile" n " {"; print "atr skin"
      for (q = 0; q < 40000; q++) {
        x = q % 200; y = int(q / 200)
        printf "prim uvpoly ( %d %d 0 %.6f %.6f  %d %d 0 %.6f %.6f  %d %d 0 %.6f %.6f  %d %d 0 %.6f %.6f )\n",
          x, y, x / 200, y / 200, x + 1, y, (x + 1) / 200, y / 200,
          x + 1, y + 1, (x + 1) / 200, (y + 1) / 200, x, y + 1, x / 200, (y + 1) / 200
      }
      print "}" }' > "$folder/tile$n.suf"
  done
  printf 'obj suf broken {\natr skin\nprim poly (\n' > "$work/in/broken.suf"
  export VEMU_PROGRAM=$vemu VEMU_SHOT=$output VEMU_LANG=$lang VEMU_WORK=$work
  xvfb-run -a -s '-screen 0 1400x800x24' bash -euo pipefail -c '
    runtime=$(mktemp -d)
    chmod 700 "$runtime"
    export XDG_RUNTIME_DIR=$runtime
    "$VEMU_PROGRAM" --lang "$VEMU_LANG" &
    pid=$!
    trap "kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true; rm -rf \"$runtime\"" EXIT
    window=$(timeout 30 xdotool search --sync --name "UV Converter" | head -n 1)
    xdotool windowfocus --sync "$window"
    xdotool key --window "$window" ctrl+shift+o
    sleep 1  # the dialog, its first field focused
    # Whatever the shortcut left in the field goes.
    xdotool key ctrl+a BackSpace
    xdotool type --delay 5 "$VEMU_WORK/in"
    xdotool key Tab Tab
    xdotool type --delay 5 "$VEMU_WORK/out"
    xdotool key Tab Tab
    xdotool type --delay 5 "$VEMU_WORK/report.csv"
    xdotool key Return
    sleep 3  # a few files done
    if [[ $VEMU_LANG == ja ]]; then title="フォルダを変換"; else title="Convert a folder"; fi
    box=$(xdotool search --onlyvisible --name "^$title\$" | tail -n 1)
    if [[ -z "$box" ]]; then
      echo "screenshot.sh: the progress box did not appear" >&2
      exit 1
    fi
    import -window "$box" "$VEMU_SHOT"
    chmod 644 "$VEMU_SHOT"
  '
  echo "screenshot.sh: wrote $output"
  exit 0
fi

if [[ $scene == go-menu || $scene == progress ]]; then
  export VEMU_PROGRAM=$vemu VEMU_SHOT=$output VEMU_LANG=$lang VEMU_SCENE=$scene
  if [[ $scene == progress ]]; then
    # 250,000 quads, 1,000,000 vertices (about 40 MB): an open that takes a
    # few seconds, long enough to see the box.
    export VEMU_LARGE=$(mktemp --suffix=.suf)
    trap 'rm -f "$VEMU_LARGE"' EXIT
    awk 'BEGIN {
      print "obj suf large {"; print "atr skin"
      for (q = 0; q < 250000; q++) {
        x = q % 500; y = int(q / 500)
        printf "prim uvpoly ( %d %d 0 %.6f %.6f  %d %d 0 %.6f %.6f  %d %d 0 %.6f %.6f  %d %d 0 %.6f %.6f )\n",
          x, y, x / 500, y / 500, x + 1, y, (x + 1) / 500, y / 500,
          x + 1, y + 1, (x + 1) / 500, (y + 1) / 500, x, y + 1, x / 500, (y + 1) / 500
      }
      print "}" }' > "$VEMU_LARGE"
  fi
  xvfb-run -a -s '-screen 0 1400x800x24' bash -euo pipefail -c '
    runtime=$(mktemp -d)
    chmod 700 "$runtime"
    export XDG_RUNTIME_DIR=$runtime
    if [[ $VEMU_SCENE == progress ]]; then file=$VEMU_LARGE; else file=examples/globe.suf; fi
    "$VEMU_PROGRAM" --lang "$VEMU_LANG" "$file" &
    pid=$!
    trap "kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true; rm -rf \"$runtime\"" EXIT
    shot=$(mktemp --suffix=.png)
    if [[ $VEMU_SCENE == go-menu ]]; then
      window=$(timeout 30 xdotool search --sync --name "globe\.suf" | head -n 1)
      sleep 1  # the previews drawn
      # Go sits at (272, 240), 257 x 21; its menu opens at the pointer.
      xdotool mousemove --window "$window" 330 250 click 3
      sleep 0.5
      xdotool mousemove_relative 20 8  # onto the extent item: its submenu opens
      sleep 1
    else
      # The progress box is a window of its own, titled Vemu.
      timeout 30 xdotool search --sync --name "^Vemu$" >/dev/null
      sleep 0.5  # a few bytes counted
    fi
    # Without a window manager the windows lie on the black root from 0,0:
    # the picture is the root with its black margins trimmed away.
    import -window root "$shot"
    convert "$shot" -trim +repage "$VEMU_SHOT"
    rm -f "$shot"
    chmod 644 "$VEMU_SHOT"
  '
  echo "screenshot.sh: wrote $output"
  exit 0
fi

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

#!/usr/bin/env bash
# The desktop program driven as a user drives it, under a virtual X display:
# opens the shape named on the command line, presses Go, types the output's
# name into the save dialog, and compares what was written with what
# `vemu-cli convert` writes for the same file. Skipped (exit 77) where
# xvfb-run or xdotool is missing.
#
#   tests/window/go_end_to_end.sh VEMU VEMU_CLI INPUT.suf
set -euo pipefail

vemu=${1:?usage: go_end_to_end.sh VEMU VEMU_CLI INPUT.suf}
cli=${2:?usage: go_end_to_end.sh VEMU VEMU_CLI INPUT.suf}
input=${3:?usage: go_end_to_end.sh VEMU VEMU_CLI INPUT.suf}
for tool in xvfb-run xdotool Xvfb; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "go_end_to_end: $tool is missing; skipped"
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VEMU_PROGRAM=$vemu VEMU_INPUT=$input VEMU_WORK=$work
# The program's settings (its recent files) go to the run's own folder.
export HOME=$work XDG_CONFIG_HOME=$work/config
unset QT_QPA_PLATFORM

xvfb-run -a -s '-screen 0 1024x768x24' bash -euo pipefail -c '
  runtime=$VEMU_WORK/runtime
  mkdir -m 700 "$runtime"
  export XDG_RUNTIME_DIR=$runtime
  "$VEMU_PROGRAM" --lang en "$VEMU_INPUT" &
  pid=$!
  trap "kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true" EXIT
  name=$(basename "$VEMU_INPUT")
  window=$(timeout 30 xdotool search --sync --name "${name//./\\.}" | head -n 1)
  if [[ -z "$window" ]]; then
    echo "go_end_to_end: the window did not open the file" >&2
    exit 1
  fi
  # Go sits at (272, 240), 257 x 21.
  xdotool mousemove --window "$window" 400 250 click 1
  dialog=$(timeout 30 xdotool search --sync --name "^Save As$" | head -n 1)
  if [[ -z "$dialog" ]]; then
    echo "go_end_to_end: no save dialog" >&2
    exit 1
  fi
  # Without a window manager the keyboard goes where the focus is put; the
  # dialog starts in its file name field.
  xdotool windowfocus --sync "$dialog"
  xdotool key ctrl+a
  xdotool type --delay 5 "$VEMU_WORK/out.suf"
  xdotool key Return
  # The caption names the file written once Go is done.
  if ! timeout 30 xdotool search --sync --name "out\.suf" >/dev/null; then
    echo "go_end_to_end: Go did not save out.suf" >&2
    exit 1
  fi
  # Ctrl+Q closes the program; the file is in place already.
  xdotool windowfocus --sync "$window"
  xdotool key ctrl+q
  timeout 10 tail --pid="$pid" -f /dev/null || true
'
"$cli" convert "$input" -o "$work/expected.suf" --quiet
if ! cmp "$work/out.suf" "$work/expected.suf"; then
  echo "go_end_to_end: Go wrote other bytes than vemu-cli convert" >&2
  exit 1
fi
echo "go_end_to_end: Go wrote what vemu-cli convert writes"

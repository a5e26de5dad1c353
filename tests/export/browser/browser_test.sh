#!/usr/bin/env bash
# Loads exports in a real browser (headless Chromium, three.js's GLTFLoader
# and OBJLoader, from a page served on 127.0.0.1), draws them as the texture
# check's XZ view draws the shape, and compares each picture with
# `vemu-cli texture --view xz` of the same file and texture. Then draws the
# .glb again with a flipped V, swapped axes and the wrong pole on top, and
# requires each of those to fail the comparison.
#
#   browser_test.sh VEMU_CLI SOURCE_DIR [KEEP_DIR]
#
# KEEP_DIR, when given, receives the pictures. Exits 77 (skipped) without
# Chromium or three.js (scripts/setup.sh installs both).
set -euo pipefail

cli=$1
source_dir=$2
keep=${3:-}
here=$source_dir/tests/export/browser
modules=$source_dir/tests/export/node_modules
chromium=$(command -v chromium || true)
if [[ -z $chromium || ! -d $modules/three ]]; then
  echo "browser_test.sh: Chromium or three.js is not installed (run scripts/setup.sh)" >&2
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vemu-browser.XXXXXX")
server=
cleanup() {
  [[ -n $server ]] && kill "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cp "$here/view.html" "$work/"
ln -s "$modules" "$work/node_modules"

# Three bands of V, each in two halves of U, each its own colour: a flipped
# V, a turned shape or a wrong pole shows other colours in other places.
python3 -c "
import sys; sys.path.insert(0, '$here')
from pictures import write_png
from compare import PALETTE
write_png('$work/picture.png', 64, 48, lambda x, y: PALETTE[(y // 16) + 3 * (x // 32)])
"

# The server takes a free port itself and names it once it listens, so no
# other process can take the port between the choice and the bind, and the
# first request is answered at once.
coproc SERVER {
  exec python3 -u -c '
import functools, http.server, sys
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
with http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler) as httpd:
    print(httpd.server_address[1])
    httpd.serve_forever()
' "$work" 2>/dev/null
}
server=$SERVER_PID
if ! read -r -t 30 port <&"${SERVER[0]}" || [[ ! $port =~ ^[0-9]+$ ]]; then
  echo "browser_test.sh: the web server did not start" >&2
  exit 1
fi

size=256
shoot() {  # QUERY OUT.png
  "$chromium" --headless=new --no-sandbox --use-angle=swiftshader --enable-unsafe-swiftshader \
    --hide-scrollbars --window-size=$size,$size --virtual-time-budget=10000 \
    --screenshot="$2" "http://127.0.0.1:$port/view.html?size=$size&$1" >/dev/null 2>&1
}

status=0
expect() {  # pass|fail NAME CHECK.png SHOT.png
  local verdict
  if line=$(python3 "$here/compare.py" "$3" "$4"); then verdict=passes; else verdict=fails; fi
  if [[ $verdict == "$1"* ]]; then
    echo "browser_test.sh: $2: $line: $verdict, as it must"
  else
    echo "browser_test.sh: $2: $line: $verdict, but it must $1" >&2
    status=1
  fi
}

for example in globe texel-globe column; do
  input=$source_dir/examples/$example.suf
  units=()
  [[ $example == texel-globe ]] && units=(--uv-units texels)
  "$cli" texture "$input" -o "$work/$example-check.png" --texture "$work/picture.png" \
    --view xz --size $size --extent auto "${units[@]}"
  "$cli" convert "$input" -o "$work/$example.glb" -q --extent auto \
    --texture "$work/picture.png" "${units[@]}"
  "$cli" convert "$input" -o "$work/$example.obj" -q --extent auto \
    --texture "$work/picture.png" "${units[@]}"
  shoot "kind=glb&file=$example.glb" "$work/$example-glb.png"
  expect pass "$example.glb" "$work/$example-check.png" "$work/$example-glb.png"
  shoot "kind=obj&file=$example.obj&texture=picture.png" "$work/$example-obj.png"
  expect pass "$example.obj" "$work/$example-check.png" "$work/$example-obj.png"
done
for fault in flipv swapaxes pole; do
  shoot "kind=glb&file=globe.glb&fault=$fault" "$work/globe-$fault.png"
  expect fail "globe.glb with $fault" "$work/globe-check.png" "$work/globe-$fault.png"
done

if [[ -n $keep ]]; then
  mkdir -p "$keep"
  cp "$work"/*.png "$keep/"
fi
exit $status

#!/usr/bin/env bash
# Sets the machine up, builds everything (both programs, the picture module
# behind `vemu-cli preview` and `texture`, the tests) into build/ci and
# converts the bundled globe from cylindrical to spherical texture mapping.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/setup.sh

# The same build tree as scripts/test.sh and scripts/package.sh, so running
# them after this builds nothing again.
cmake --preset ci --log-level=WARNING
cmake --build --preset ci -j "$(nproc)"

cli=build/ci/cli/vemu-cli
if [[ ! -x "$cli" ]]; then
  cli=$(find build/ci -type f -name vemu-cli -perm -u+x -print -quit)
fi
if [[ -z "$cli" ]]; then
  echo "run-example.sh: vemu-cli was not found under build/ci" >&2
  exit 1
fi

mkdir -p out
# The globe's V runs from 0 to 1 (normalized units): --extent auto puts the
# sphere's poles at its ends, where the default extent is made for texels.
"$cli" convert examples/globe.suf -o out/globe-spherical.suf --extent auto
echo "== vemu-cli info out/globe-spherical.suf"
"$cli" info out/globe-spherical.suf
# The picture commands load the module built beside vemu-cli.
"$cli" texture examples/globe.suf -o out/globe-texture.png --extent auto
# The same conversion for today's viewers, with a picture of bands laid on.
"$cli" convert examples/globe.suf -o out/globe.glb --extent auto --texture examples/bands.png
echo
echo "Converted examples/globe.suf to spherical mapping: $(pwd)/out/globe-spherical.suf"
echo "Before and after, textured: $(pwd)/out/globe-texture.png"
echo "For glTF viewers (Blender, three.js, ...): $(pwd)/out/globe.glb"
echo "Built: $(pwd)/build/ci/cli/vemu-cli and $(pwd)/build/ci/app/window/vemu"

#!/usr/bin/env bash
# Exports the conformance samples, the examples, a texel-unit file, a file
# with concave polygons and Shift-JIS names, and a 1,000,000-vertex file to
# .glb and .gltf, and has the Khronos glTF validator check every one: no
# error and no warning may remain.
#
#   validate_exports.sh VEMU_CLI MAKE_SHAPE SOURCE_DIR
#
# Exits 77 (skipped) when the validator is not installed (scripts/setup.sh
# installs it).
set -euo pipefail

cli=$1
make_shape=$2
source_dir=$3
checks=$source_dir/tests/export

if ! command -v node >/dev/null || [[ ! -d $checks/node_modules/gltf-validator ]]; then
  echo "validate_exports.sh: the glTF validator is not installed (run scripts/setup.sh)" >&2
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vemu-validate.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Concave outlines (an L and an arrow) and names in Shift-JIS: the object
# "地球" and the attribute "海" in their Shift-JIS bytes.
printf 'obj suf \x92\x6e\x8b\x85 {\natr \x8a\x43\nprim uvpoly (\n0 0 0 0 0\n2 0 0 1 0\n2 0 1 1 0.5\n1 0 1 0.5 0.5\n1 0 2 0.5 1\n0 0 2 0 1\n)\nprim uvshade (\n1 1 1 0 0 0 0.5 0.5\n0 2 0 0 0 1 0 1\n0 0 0 0 0 1 0 0\n2 0 0 0 0 1 1 0\n2 2 0 0 0 1 1 1\n)\n}\n' \
  >"$work/concave-sjis.suf"
"$make_shape" 1000000 "$work/million.suf"
"$cli" texture "$source_dir/examples/globe.suf" -o "$work/grid.png" --size 64

inputs=("$source_dir"/tests/data/conformance/inputs/*.suf "$source_dir"/examples/*.suf
        "$work/concave-sjis.suf" "$work/million.suf")
outputs=()
status=0
for input in "${inputs[@]}"; do
  name=$(basename "$input" .suf)
  for format in glb gltf; do
    output=$work/$name.$format
    if ! "$cli" convert "$input" -o "$output" -q --extent auto; then
      echo "validate_exports.sh: $input: the export to .$format failed" >&2
      status=1
      continue
    fi
    outputs+=("$output")
  done
done
# A picture in texel units, embedded and referred to.
for format in glb gltf; do
  output=$work/texel-textured.$format
  "$cli" convert "$source_dir/examples/texel-globe.suf" -o "$output" -q \
    --texture "$work/grid.png" --uv-units texels
  outputs+=("$output")
done

report=$work/report.txt
node "$checks/validate.js" "${outputs[@]}" >"$report" || status=1
# Only what is wrong, and the count of what is right.
grep -v ': 0 errors, 0 warnings,' "$report" || true
echo "validate_exports.sh: $(grep -c ': 0 errors, 0 warnings,' "$report") of ${#outputs[@]} exports valid"
exit $status

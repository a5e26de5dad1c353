#!/usr/bin/env bash
# Sources the bash completion of vemu-cli and checks what it offers.
# Usage: completion_test.sh COMPLETION_FILE
set -u
source "$1" || exit 1
cd "$(mktemp -d)" || exit 1
trap 'rm -rf "$PWD"' EXIT
mkdir folder && touch shape.suf LOUD.SUF notes.txt

failures=0
expect() {
    local expected=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _vemu_cli
    local got
    got=$( ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
    if [[ $got != "$expected" ]]; then
        echo "[$*]: expected '$expected', got '$got'" >&2
        failures=$((failures + 1))
    fi
}

expect 'convert info preview texture ' vemu-cli ''
expect 'texture ' vemu-cli t
expect '--help --lang --version ' vemu-cli --
expect 'en ja ' vemu-cli --lang ''
expect 'info ' vemu-cli --lang en i
expect '--json ' vemu-cli info --j
expect 'range ' vemu-cli convert shape.suf --extent r
expect 'auto classic range ' vemu-cli texture shape.suf --extent ''
expect 'file selected ' vemu-cli convert shape.suf --range ''
expect 'auto normalized texels ' vemu-cli texture shape.suf --uv-units ''
expect '--poles ' vemu-cli convert shape.suf --po
expect '--uv-units ' vemu-cli texture shape.suf --uv
expect '--uv-units ' vemu-cli convert shape.suf --uv
expect 'auto normalized texels ' vemu-cli convert shape.suf --uv-units ''
expect '' vemu-cli convert shape.suf --poles ''
expect 'uv xy xz yz ' vemu-cli texture shape.suf --view ''
expect '--verbose ' vemu-cli convert shape.suf --verb
expect '--keep-layout ' vemu-cli convert shape.suf --ke
expect 'glb gltf ' vemu-cli convert shape.suf --to gl
expect '--texture --to ' vemu-cli convert shape.suf --t
expect 'LOUD.SUF folder shape.suf ' vemu-cli info ''
expect 'folder ' vemu-cli convert shape.suf --out-dir ''
expect 'notes.txt ' vemu-cli preview shape.suf -o n
expect '' vemu-cli convert shape.suf --attr ''
expect 'copy ' vemu-cli convert folder --out-dir folder --attr x --missing-attr c
expect '--base ' vemu-cli convert --files-from list --ba
expect 'folder ' vemu-cli convert --files-from list --base ''
exit $((failures > 0))

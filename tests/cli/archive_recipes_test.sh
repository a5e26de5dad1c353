#!/usr/bin/env bash
# Runs the recipes of docs/archives.md as they are written there (the blocks
# marked "<!-- recipe: NAME -->"), on an archive whose files share names
# across folders, and checks that every output holds the bytes converting its
# file alone gives. GNU parallel runs on this machine only (-S :).
# Usage: archive_recipes_test.sh VEMU_CLI ARCHIVES_MD
# Exit 77 (skipped) when GNU parallel is not installed, after the rest passed.
set -euo pipefail
cli=$(realpath "$1")
doc=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The recipes call vemu-cli by name; parallel keeps its state under $HOME.
export PATH="$(dirname "$cli"):$PATH" HOME="$work/home" LC_ALL=C
mkdir "$HOME"

recipe() {
    awk -v mark="<!-- recipe: $1 -->" '
        $0 == mark { armed = 1; next }
        armed && /^```/ { if (inside) exit; inside = 1; next }
        inside { print }' "$doc"
}
for name in list split parallel array; do
    if [[ -z $(recipe "$name") ]]; then
        echo "$doc has no recipe '$name'" >&2
        exit 1
    fi
done

# The archive: x.suf in four folders, a name with a space, one file too old
# for the list recipe's -newer, and a file that is no shape.
mkdir -p "$work/archive"
cd "$work/archive"
seed=0
for name in x.suf a/x.suf b/x.suf b/c/x.suf 'with space/x.suf' d/e/Y.SUF old/x.suf; do
    mkdir -p "$(dirname "$name")"
    seed=$((seed + 1))
    printf 'obj suf s%d {\natr a\nprim uvpoly ( 0 0 0 0 %d 1 0 0 0.5 %d 0 1 0 1 %d )\n}\n' \
        "$seed" "$seed" $((seed * 37 % 256)) $((seed * 91 % 256)) > "$name"
done
echo 'not a shape' > notes.txt
touch -d '2001-01-01' old/x.suf
touch -d '2002-01-01' "$work/last-run"

# What converting each file alone gives, at its path in the archive.
cd "$work"
find archive -type f -iname '*.suf' | while IFS= read -r file; do
    mkdir -p "expected/$(dirname "$file")"
    vemu-cli convert "$file" -o "expected/$file"
done

failures=0
# Runs `script` in a fresh copy of the archive under $work/NAME, then checks
# that converted/ holds exactly the expected files (all of them, or those the
# list recipe's -newer picks) with their bytes.
run() {
    local name=$1 script=$2 skip=${3:-}
    mkdir "$work/$name"
    cp -a "$work/archive" "$work/last-run" "$work/$name/"
    if ! (cd "$work/$name" && bash -euo pipefail -c "$script") >"$work/$name.log" 2>&1; then
        echo "$name: the recipe failed:" >&2
        cat "$work/$name.log" >&2
        failures=$((failures + 1))
        return
    fi
    local want got
    want=$(cd "$work/expected" && find . -type f | sed 's|^\./||' | grep -v "${skip:-^$}" | sort)
    got=$(cd "$work/$name/converted" 2>/dev/null && find . -type f | sed 's|^\./||' | sort || true)
    if [[ $got != "$want" ]]; then
        printf '%s: converted/ holds\n%s\nbut should hold\n%s\n' "$name" "$got" "$want" >&2
        failures=$((failures + 1))
        return
    fi
    while IFS= read -r file; do
        if ! cmp -s "$work/expected/$file" "$work/$name/converted/$file"; then
            echo "$name: converted/$file differs from converting it alone" >&2
            failures=$((failures + 1))
        fi
    done <<<"$want"
}

run list "$(recipe list)" '^archive/old/'
array_script="$(recipe split)
for SLURM_ARRAY_TASK_ID in 0 1 2 3 4 5 6 7; do
$(recipe array)
done"
run array "$array_script"

if ! command -v parallel >/dev/null; then
    echo "GNU parallel is not installed (scripts/setup.sh installs it): its recipe was not run" >&2
    exit $((failures > 0 ? 1 : 77))
fi
# On this machine instead of the hosts the recipe names.
run parallel "$(recipe split)
$(recipe parallel | sed 's/-S [^ ]*/-S :/')"
for part in 00 01 02 03 04 05 06 07; do
    [[ -f $work/parallel/part.$part.csv ]] || {
        echo "parallel: no report part.$part.csv" >&2
        failures=$((failures + 1))
    }
done
exit $((failures > 0))

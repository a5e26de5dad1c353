#!/usr/bin/env bash
# Checks a Debian package made by scripts/package.sh without installing it:
# its name and control fields, the files it holds, a declared dependency for
# every library its programs and module load, and that the programs work
# from its unpacked tree (vemu-cli finds the picture module at ../lib/vemu,
# the manual page renders).
#
#   tests/package/check_package.sh PACKAGE.deb
set -euo pipefail

deb=${1:?usage: tests/package/check_package.sh PACKAGE.deb}
if [[ ! -f "$deb" ]]; then
  echo "check_package.sh: $deb: no such file" >&2
  exit 1
fi
deb=$(realpath "$deb")
cd "$(dirname "${BASH_SOURCE[0]}")/../.."

failures=0
fail() {
  echo "check_package.sh: $*" >&2
  failures=$((failures + 1))
}

version=$(sed -n 's/^project(vemu VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
[[ $(basename "$deb") == "vemu_${version}_${arch}.deb" ]] ||
  fail "the package is named $(basename "$deb"), not vemu_${version}_${arch}.deb"

field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Package) == vemu ]] || fail "Package is '$(field Package)'"
[[ $(field Version) == "$version" ]] || fail "Version is '$(field Version)', not $version"
[[ $(field Architecture) == "$arch" ]] || fail "Architecture is '$(field Architecture)'"
# Names of the packages a relation field lists, one a line.
names() { field "$1" | sed 's/[,|]/\n/g' | sed 's/(.*)//; s/[[:space:]]//g; /^$/d' | sort -u; }
depends=$(names Depends)
recommends=$(names Recommends)
# Qt's own Japanese texts and the window's font.
for wanted in qt6-translations-l10n fonts-ipafont-gothic; do
  grep -qxF "$wanted" <<<"$depends"$'\n'"$recommends" ||
    fail "neither Depends nor Recommends names $wanted"
done
# The completion script is read only by bash-completion.
grep -qxF bash-completion <<<"$(names Suggests)" || fail "Suggests does not name bash-completion"

# No maintainer scripts: the file type, menu and icon caches are updated by
# dpkg triggers, and removing the package leaves nothing behind.
scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -vxE 'control|md5sums|' || true)
[[ -z "$scripts" ]] || fail "the package has maintainer scripts: $(tr '\n' ' ' <<<"$scripts")"

listing=$(dpkg-deb --contents "$deb" | awk '{print $6}')
for path in \
    ./usr/bin/vemu ./usr/bin/vemu-cli \
    ./usr/share/man/man1/vemu.1.gz ./usr/share/man/man1/vemu-cli.1.gz \
    ./usr/share/bash-completion/completions/vemu-cli \
    ./usr/share/applications/vemu.desktop \
    ./usr/share/mime/packages/vemu-suf.xml \
    ./usr/share/icons/hicolor/scalable/apps/vemu.svg \
    ./usr/share/doc/vemu/copyright ./usr/share/doc/vemu/changelog.gz; do
  grep -qxF "$path" <<<"$listing" || fail "the package lacks $path"
done
modules=$(grep -cE '^\./usr/lib/vemu/[^/]+\.so$' <<<"$listing" || true)
((modules == 1)) || fail "the package holds $modules modules in /usr/lib/vemu, not one"
# Nothing but those files, the module and the folders that lead to them.
outside=$(grep -vE '^\./(usr/(bin|lib/vemu|share/(man|bash-completion|applications|mime|icons|doc))(/|$)|usr/(lib|share)?/?$|$)' <<<"$listing" || true)
[[ -z "$outside" ]] || fail "files outside the expected folders: $outside"

tree=$(mktemp -d "${TMPDIR:-/tmp}/vemu-package.XXXXXX")
trap 'rm -rf "$tree"' EXIT
dpkg-deb --extract "$deb" "$tree"

# Every library an ELF file asks for comes from a package that Depends
# names. One dpkg query for all of them: each reads dpkg's whole database.
declare -A users path_of owner
while IFS= read -r -d '' file; do
  [[ $(head -c 4 "$file") == $'\x7fELF' ]] || continue
  loaded=$(ldd "$file")
  for library in $(readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    users[$library]+=" ${file#"$tree"}"
    path_of[$library]=$(awk -v l="$library" '$1 == l && $2 == "=>" {print $3; exit}' <<<"$loaded")
  done
done < <(find "$tree/usr/bin" "$tree/usr/lib/vemu" -type f -print0)
# usrmerge puts the same file at /lib and /usr/lib; dpkg knows it under one.
queries=()
for path in "${path_of[@]}"; do
  [[ -n "$path" ]] && queries+=("$path" "${path#/usr}" "/usr$path")
done
while IFS= read -r line; do
  owner[${line#*: }]=${line%%[:,]*}
done < <(dpkg -S "${queries[@]}" 2>/dev/null || true)
for library in "${!users[@]}"; do
  path=${path_of[$library]}
  from=${owner[$path]:-${owner[${path#/usr}]:-${owner[/usr$path]:-}}}
  if [[ -z "$path" || -z "$from" ]]; then
    fail "$library (needed by${users[$library]}) is in no package on this machine"
  elif ! grep -qxF "$from" <<<"$depends"; then
    fail "$library (needed by${users[$library]}) comes from $from, which Depends does not name"
  fi
done

# The programs run from the unpacked tree as they would installed.
out=$("$tree/usr/bin/vemu-cli" --version) || fail "vemu-cli --version failed"
[[ $out == "vemu-cli $version" ]] || fail "vemu-cli --version printed '$out'"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$tree/usr/bin/vemu" --version) || fail "vemu --version failed"
[[ $out == "vemu $version" ]] || fail "vemu --version printed '$out'"
if ! "$tree/usr/bin/vemu-cli" texture examples/globe.suf -o "$tree/texture.png" ||
    [[ $(head -c 8 "$tree/texture.png" | od -An -tx1 | tr -d ' \n') != 89504e470d0a1a0a ]]; then
  fail "vemu-cli texture did not draw a PNG with the packaged module"
fi
manual=$(MANWIDTH=80 man --local-file "$tree/usr/share/man/man1/vemu-cli.1.gz" 2>&1) ||
  fail "man vemu-cli failed: $manual"
grep -q "^NAME" <<<"$manual" || fail "man vemu-cli shows no NAME section"

if ((failures > 0)); then
  echo "check_package.sh: $failures problem(s) in $deb" >&2
  exit 1
fi
echo "check_package.sh: $deb holds what it should ($(wc -l <<<"$listing") entries, depends on $(tr '\n' ' ' <<<"$depends"))"

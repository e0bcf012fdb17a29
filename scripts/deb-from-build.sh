#!/usr/bin/env bash
# Packs a built tree into the Debian package BUILD/quorell_<version>_<arch>.deb and prints the
# package's path. The files come from the tree's own install rules (cmake --install with the
# prefix /usr); this script adds only what a Debian package needs on top: the copyright file and
# the changelog, compressed manual pages, stripped programs and the control file, whose Depends
# are computed from the programs' shared libraries (dpkg-shlibdeps) plus the encoder, ffmpeg.
#
#   scripts/deb-from-build.sh [BUILD]      (default: build/ of the repository)
#
# Builds nothing: scripts/package-deb.sh builds first. Needs dpkg-dev.
set -euo pipefail
umask 022

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
debian="$root/packaging/debian"

fail() {
  echo "deb-from-build.sh: $*" >&2
  exit 1
}

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt" 2>/dev/null || true)"
[ -n "$version" ] || fail "$build is not a configured build tree (no project version in CMakeCache.txt)"
changelog_version="$(dpkg-parsechangelog -l "$debian/changelog" -S Version)"
[ "$changelog_version" = "$version" ] ||
  fail "packaging/debian/changelog starts with version $changelog_version, the project is $version: add an entry"
arch="$(dpkg --print-architecture)"
package="$build/quorell_${version}_${arch}.deb"

# The files are laid out where dpkg-shlibdeps expects a package's files: debian/<package>/.
work="$(mktemp -d "$build/deb.XXXXXX")"
trap 'rm -rf "$work"' EXIT
stage="$work/debian/quorell"

if ! log="$(DESTDIR="$stage" cmake --install "$build" --prefix /usr 2>&1)"; then
  fail "cmake --install failed:"$'\n'"$log"
fi

# The programs without their debug information and the compiler's notes (as Debian strips them).
programs=()
while IFS= read -r -d '' file; do
  if [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ]; then
    programs+=("$file")
  fi
done < <(find "$stage" -type f -perm -u+x -print0)
((${#programs[@]})) || fail "the install laid out no program"
strip --remove-section=.comment --remove-section=.note "${programs[@]}"

# Manual pages compressed, without a time stamp, so equal input makes an equal package.
manuals=("$stage"/usr/share/man/man1/*.1)
[ -f "${manuals[0]}" ] || fail "the install laid out no manual page"
gzip -9n "${manuals[@]}"

doc="$stage/usr/share/doc/quorell"
install -d "$doc"
install -m 0644 "$debian/copyright" "$doc/copyright"
gzip -9n -c "$debian/changelog" >"$doc/changelog.gz"

# Folders open to read for everyone, whatever the install made of them.
find "$stage" -type d -exec chmod 0755 {} +
chmod -R go-w "$stage"

# The libraries the programs link, as Depends. dpkg-shlibdeps reads a source control file and
# finds the package's files by their DEBIAN folder.
install -d "$stage/DEBIAN"
printf 'Source: quorell\n\nPackage: quorell\nArchitecture: any\n' >"$work/debian/control"
arguments=()
for file in "${programs[@]}"; do
  arguments+=("-e${file#"$work/"}")
done
shlibs="$(cd "$work" && dpkg-shlibdeps -O "${arguments[@]}")"
shlibs="${shlibs#shlibs:Depends=}"
[ -n "$shlibs" ] || fail "dpkg-shlibdeps found no library"

(cd "$stage" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | LC_ALL=C sort -z |
  xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
chmod 0644 "$stage/DEBIAN/md5sums"
installed_size="$(du -sk --exclude=DEBIAN "$stage" | cut -f1)"
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@INSTALLED_SIZE@/$installed_size/" \
  -e "s/@SHLIBS@/$shlibs/" "$debian/control.in" >"$stage/DEBIAN/control"

dpkg-deb --root-owner-group -Zxz --build "$stage" "$work/package.deb" >/dev/null
mv -f "$work/package.deb" "$package"
echo "$package"

#!/usr/bin/env bash
# Installs the Debian package on this machine with apt-get, runs the installed headless converter
# from /usr/bin, checks the desktop entry and the icons where the desktop looks for them, purges
# the package and checks that nothing of it is left and no other package changed.
#
#   tests/install/deb-install-check.sh PACKAGE VERSION
#
# Exits 77 (skipped) where it cannot run: not root, or no apt-get. A quorell package left
# installed by an earlier run is purged first.
set -euo pipefail

package="$1"
version="$2"

if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null; then
  echo "skipped: installing a package needs root and apt-get"
  exit 77
fi
[ -f "$package" ] || {
  echo "no package $package (the test deb_package makes it)" >&2
  exit 1
}

export DEBIAN_FRONTEND=noninteractive
apt=(apt-get -y -q -o DPkg::Lock::Timeout=120)
status() { dpkg-query -W -f='${Status}' quorell 2>/dev/null || true; }
installed() { [[ "$(status)" == *" installed" ]]; }
# Known to dpkg in any state short of purged (half installed, configuration files left, ...).
present() { [ -n "$(status)" ] && [[ "$(status)" != *" not-installed" ]]; }
packages() { dpkg-query -W -f='${Package} ${Version} ${Status}\n' | LC_ALL=C sort; }
purge() { "${apt[@]}" purge quorell >/dev/null; }

if present; then
  echo "purging the quorell package an earlier run left"
  purge
fi

work="$(mktemp -d)"
before="$(packages)"
trap 'if present; then purge || true; fi; rm -rf "$work"' EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

"${apt[@]}" install --no-install-recommends "$(realpath "$package")" >"$work/apt.log" 2>&1 ||
  fail "apt-get install: $(cat "$work/apt.log")"
installed || fail "the package is not installed after apt-get install"

# A user of their own, so nothing of the machine's settings is read or written.
home="$work/home"
mkdir -p "$home"
run_cli() {
  (cd "$home" && env -u XDG_DOCUMENTS_DIR HOME="$home" XDG_CONFIG_HOME="$home/config" \
    XDG_DATA_HOME="$home/data" /usr/bin/quorell-cli "$@")
}
out="$(run_cli --version)" || fail "quorell-cli --version exited $?"
[[ "$out" == "quorell-cli $version"$'\n'"encoder: /usr/bin/ffmpeg"$'\n'"ffmpeg version "* ]] ||
  fail "quorell-cli --version said: $out"
# Nothing on standard error: a language file or package not found through the links says so there.
out="$(run_cli --list 2>"$work/err")" || fail "quorell-cli --list exited $?: $(cat "$work/err")"
[[ "$out" == *$'\n'"  MP4  ["* ]] || fail "quorell-cli --list has no MP4 format: $out"
[ ! -s "$work/err" ] || fail "quorell-cli --list complained: $(cat "$work/err")"

# Where the desktop looks: the entry in applications/, its Exec and TryExec on the search path,
# its icon name in the hicolor theme.
entry=/usr/share/applications/quorell.desktop
[ -f "$entry" ] || fail "no desktop entry $entry"
grep -qx 'Exec=quorell %F' "$entry" || fail "$entry does not run quorell"
[ "$(command -v quorell)" = /usr/bin/quorell ] || fail "quorell is not /usr/bin/quorell"
grep -qx 'Icon=quorell' "$entry" || fail "$entry names another icon"
for icon in scalable/apps/quorell.svg 48x48/apps/quorell.png 256x256/apps/quorell.png; do
  [ -f "/usr/share/icons/hicolor/$icon" ] || fail "no icon /usr/share/icons/hicolor/$icon"
done
[ -f /usr/share/metainfo/quorell.metainfo.xml ] || fail "no AppStream metadata"

dpkg -L quorell >"$work/files"
purge
! present || fail "quorell is still known to dpkg after the purge"

# Every file of the package is gone; a folder that stays belongs to another package.
while IFS= read -r path; do
  [ "$path" != /. ] || continue
  if [ -L "$path" ] || [ -f "$path" ]; then
    fail "left after the purge: $path"
  fi
  if [ -d "$path" ] && ! dpkg-query -S "$path" >/dev/null 2>&1; then
    fail "folder left after the purge: $path"
  fi
done <"$work/files"
after="$(packages)"
[ "$before" = "$after" ] ||
  fail "the install changed other packages:"$'\n'"$(diff <(echo "$before") <(echo "$after") || true)"
echo "installed, ran and purged $(basename "$package") ($(wc -l <"$work/files") paths)"

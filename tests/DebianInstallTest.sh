#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package installed for real, as a user installs it: the programs
# answer --version, the installed menu entries validate, the system knows a
# .plt file as a track; then purged, leaving none of its files behind.
#
#   DebianInstallTest.sh DEB VERSION
#
# Needs root (CI is); it leaves alone a system where the package is already
# installed.
set -euo pipefail

deb=$(realpath "$1")
version=$2
name=hitovia-partivia
if [ "$(id -u)" -ne 0 ]; then
    echo "Debian package install: skipped, it needs root"
    exit 0
fi
if dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'install ok installed'; then
    echo "Debian package install: skipped, $name is installed on this system already"
    exit 0
fi

scratch=$(mktemp -d)
trap 'apt-get purge -y "$name" >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "$deb" >"$scratch/install.log" 2>&1 ||
    { cat "$scratch/install.log" >&2; fail "apt-get install $deb"; exit 1; }
dpkg -L "$name" >"$scratch/files"

for program in hitovia partivia; do
    title=${program^}
    [ "$("/usr/bin/$program" --version 2>&1)" = "$title $version" ] ||
        fail "/usr/bin/$program --version says '$("/usr/bin/$program" --version 2>&1)'"
    entry=/usr/share/applications/$program.desktop
    if ! report=$(desktop-file-validate "$entry" 2>&1) ||
        printf '%s\n' "$report" | grep -E ': (error|warning): ' >/dev/null; then
        fail "$entry: $report"
    fi
done

printf 'OziExplorer Track Point File Version 2.1\r\nWGS 84\r\n' >"$scratch/some.plt"
type=$(xdg-mime query filetype "$scratch/some.plt")
[ "$type" = application/x-oziexplorer-track ] || fail "xdg-mime says a track is '$type'"

DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 purge -y "$name" >"$scratch/purge.log" 2>&1 ||
    { cat "$scratch/purge.log" >&2; fail "apt-get purge $name"; }
# Folders stay when another package owns them too ("/." is dpkg's name for
# the root).
while IFS= read -r path; do
    if [ "$path" = /. ]; then
        continue
    elif [ -d "$path" ] && [ ! -L "$path" ]; then
        dpkg -S "$path" >/dev/null 2>&1 || fail "the purge left the folder $path"
    elif [ -e "$path" ] || [ -L "$path" ]; then
        fail "the purge left $path"
    fi
done <"$scratch/files"

if [ "$failures" -ne 0 ]; then
    echo "$failures Debian install check(s) failed" >&2
    exit 1
fi
echo "Debian package $version: installed, checked and purged without a trace"

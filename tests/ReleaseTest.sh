#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The downloads that packaging/release.sh made, checked as a user and a
# distribution receive them: the checksums hold; the Windows zip holds
# exactly the programs, their console companions and their texts, the texts
# with Windows line ends and the guide with a byte-order mark, the programs
# within their size, windowed or console as they should be, and without a
# link time stamp; the Debian package passes lintian, carries every file in
# its place with valid AppStream metadata, and its dependencies were computed;
# the source tarball is the commit's tree; packing again gives the same bytes;
# and the Hitovia.exe unpacked from the zip writes under Wine the waypoint
# file that the Linux program writes, and both programs run from the
# command prompt through their companions as the Linux programs do.
#
#   ReleaseTest.sh DIST LINUX_HITOVIA
#
# Run by ./dev test after the Windows tests, with WINEPREFIX set.
set -euo pipefail
cd "$(dirname "$0")/.."

dist=$(realpath "$1")
linux=$(realpath "$2")
read -r version _ < <(cmake -P build-release/source/cmake/Release.cmake)
debian_version=$(packaging/release.sh debian-version)
commit=$(cat build-release/commit)
zip=Hitovia-Partivia-$version-windows-x64.zip
installer=Hitovia-Partivia-$version-instalador.exe
deb=hitovia-partivia_${debian_version}_amd64.deb
tarball=hitovia-partivia-$version.tar.gz
first=LEEME-primero.txt
read -r _ bugs < <(cmake -DFACTS=links -P build-release/source/cmake/Release.cmake)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# --- checksums -----------------------------------------------------------------
(cd "$dist" && sha256sum --check --strict --quiet SHA256SUMS) || fail "SHA256SUMS does not hold"
[ "$(awk '{ print $2 }' "$dist/SHA256SUMS" | tr '\n' ' ')" = "$zip $installer $deb $tarball $first " ] ||
    fail "SHA256SUMS does not list exactly $zip, $installer, $deb, $tarball and $first"

# --- the first steps beside the downloads -------------------------------------
# Read in the browser or in Notepad before anything is opened: Windows line
# ends and a byte-order mark, the version put in, the steps past the
# browser's and SmartScreen's warnings, and where faults go.
python3 - "$dist/$first" "$version" "$bugs" <<'CHECK' || fail "$first (above)"
import sys

path, version, bugs = sys.argv[1:]
data = open(path, "rb").read()
problems = []
if not data.startswith(b"\xef\xbb\xbf"):
    problems.append("no byte-order mark")
if data.replace(b"\r\n", b"").count(b"\n") or not data.endswith(b"\r\n"):
    problems.append("a line end other than CR LF")
text = data.decode("utf-8-sig")
for needed in (f"Hitovia-Partivia-{version}-instalador.exe", "Conservar", "Windows protegió su PC",
               "Más información", "Ejecutar de todas formas", "SHA256SUMS", bugs):
    if needed not in text:
        problems.append(f"it does not say '{needed}'")
if "@PROJECT_VERSION@" in text:
    problems.append("an unreplaced @PROJECT_VERSION@")
for number, line in enumerate(text.split("\r\n"), 1):
    if len(line) > 80:
        problems.append(f"line {number} is wider than 80 columns")
for problem in problems:
    print(f"LEEME-primero.txt: {problem}", file=sys.stderr)
sys.exit(1 if problems else 0)
CHECK

# --- the Windows zip -----------------------------------------------------------
python3 - "$dist/$zip" "$version" <<'CHECK' || fail "the Windows zip (above)"
import os, struct, sys, zipfile

path, version = sys.argv[1], sys.argv[2]
MB = 1000 * 1000
TEXTS = ["LÉEME.txt", "LICENSE", "NOTICES.txt"]
PROGRAMS = ["Hitovia.exe", "Partivia.exe"]
COMPANIONS = ["hitovia.com", "partivia.com"]
problems = []
archive = zipfile.ZipFile(path)
names = archive.namelist()
if names != ["LÉEME.txt", "Hitovia.exe", "Partivia.exe", "hitovia.com", "partivia.com", "LICENSE", "NOTICES.txt"]:
    problems.append(f"entries {names}")
if len({info.date_time for info in archive.infolist()}) != 1:
    problems.append("entries of different dates")
guide = archive.getinfo("LÉEME.txt") if "LÉEME.txt" in names else None
if guide and not guide.flag_bits & 0x800:
    problems.append("LÉEME.txt's name lacks the UTF-8 flag")
for name in set(TEXTS) & set(names):
    data = archive.read(name)
    if data.replace(b"\r\n", b"").count(b"\n") or data.replace(b"\r\n", b"").count(b"\r"):
        problems.append(f"{name}: a line end other than CR LF")
    if not data.endswith(b"\r\n"):
        problems.append(f"{name}: the last line has no CR LF")
    has_bom = data.startswith(b"\xef\xbb\xbf")
    if not data.isascii() and not has_bom:
        problems.append(f"{name}: text beyond ASCII without a byte-order mark")
    try:
        text = data.decode("utf-8-sig")
    except UnicodeDecodeError:
        problems.append(f"{name}: not UTF-8")
        continue
    if "@PROJECT_VERSION@" in text:
        problems.append(f"{name}: an unreplaced @PROJECT_VERSION@")
if guide:
    text = archive.read(guide).decode("utf-8", "replace")
    if not text.startswith("\ufeff"):
        problems.append("LÉEME.txt has no byte-order mark")
    for needed in (version, "Windows protegió su PC", "Más información", "Ejecutar de todas formas",
                   "64 bits", f"hitovia-partivia-{version}.tar.gz", "GPL"):
        if needed not in text:
            problems.append(f"LÉEME.txt does not say '{needed}'")
    # Notepad shows it unwrapped.
    for number, line in enumerate(text.lstrip("\ufeff").split("\r\n"), 1):
        if len(line) > 80:
            problems.append(f"LÉEME.txt: line {number} is wider than 80 columns")


def file_description(program):
    """The FileDescription of the program's version information (UTF-16)."""
    key = "FileDescription\0".encode("utf-16-le")
    at = program.find(key)
    if at < 0:
        return ""
    rest = program[at + len(key):at + len(key) + 512]
    while rest[:2] == b"\0\0":  # the padding to the value
        rest = rest[2:]
    return rest.decode("utf-16-le", "replace").split("\0")[0]


# The windowed programs (subsystem 2), which open no console, and their
# console companions (3), which the command prompt waits for.
for name in set(PROGRAMS + COMPANIONS) & set(names):
    data = archive.read(name)
    companion = name in COMPANIONS
    # What Explorer's Properties, Details, says the program does.
    if not companion and "GPX" not in file_description(data):
        problems.append(f"{name}: its description, '{file_description(data)}', does not name GPX")
    if companion and "consola" not in file_description(data):
        problems.append(f"{name}: its description, '{file_description(data)}', does not say 'consola'")
    if len(data) > (64 * 1024 if companion else 15 * MB):
        problems.append(f"{name}: {len(data)} bytes, too large")
    header = struct.unpack_from("<I", data, 0x3C)[0] if data[:2] == b"MZ" else None
    if header is None or data[header:header + 4] != b"PE\0\0":
        problems.append(f"{name}: not a Windows program")
        continue
    if struct.unpack_from("<I", data, header + 8)[0] != 0:
        problems.append(f"{name}: the linker wrote a time stamp")
    subsystem = struct.unpack_from("<H", data, header + 24 + 68)[0]
    if subsystem != (3 if companion else 2):
        problems.append(f"{name}: subsystem {subsystem}")
size = os.path.getsize(path)
if size > 25 * MB:
    problems.append(f"the zip is {size} bytes, over 25 MB")
for problem in problems:
    print("zip:", problem, file=sys.stderr)
sys.exit(1 if problems else 0)
CHECK

# --- the Debian package -----------------------------------------------------------
lintian --fail-on error,warning --info "$dist/$deb" || fail "lintian"
[ "$(dpkg-deb -f "$dist/$deb" Version)" = "$debian_version" ] || fail "the package is not version $debian_version"
# Computed from the binaries: the Qt libraries they link.
dpkg-deb -f "$dist/$deb" Depends | grep -q 'libqt6widgets6' ||
    fail "the package's dependencies lack libqt6widgets6: $(dpkg-deb -f "$dist/$deb" Depends)"
dpkg-deb -x "$dist/$deb" "$scratch/deb"
for file in usr/bin/hitovia usr/bin/partivia \
            usr/lib/x86_64-linux-gnu/hitovia-partivia/hitovia-ventana.so \
            usr/lib/x86_64-linux-gnu/hitovia-partivia/partivia-ventana.so \
            usr/share/applications/hitovia.desktop usr/share/applications/partivia.desktop \
            usr/share/icons/hicolor/48x48/apps/hitovia.png usr/share/icons/hicolor/256x256/apps/partivia.png \
            usr/share/mime/packages/oziexplorer-track.xml usr/share/mime/packages/fit-tcx-tracks.xml \
            usr/share/man/man1/hitovia.1.gz usr/share/man/man1/partivia.1.gz \
            usr/share/doc/hitovia-partivia/copyright usr/share/doc/hitovia-partivia/changelog.Debian.gz \
            usr/share/doc/hitovia-partivia/changelog.gz; do
    [ -f "$scratch/deb/$file" ] || fail "the package lacks /$file"
done
# Each program of the package opens its window, from the module the
# package installed: still open when it is stopped.
for program in hitovia partivia; do
    rc=0
    timeout 3 env QT_QPA_PLATFORM=offscreen "$scratch/deb/usr/bin/$program" >/dev/null 2>&1 || rc=$?
    [ "$rc" = 124 ] || fail "the package's $program opens no window (exit code $rc)"
done
metainfo=$(find "$scratch/deb/usr/share/metainfo" -name '*.metainfo.xml' 2>/dev/null | sort)
[ "$(printf '%s\n' "$metainfo" | grep -c .)" -eq 2 ] || fail "the package has not two AppStream files: $metainfo"
# shellcheck disable=SC2086
appstreamcli validate --no-net $metainfo || fail "appstreamcli validate"
head -n 1 "$scratch/deb/usr/share/doc/hitovia-partivia/copyright" | grep -qx \
    'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in the machine-readable format"

# --- the source tarball -------------------------------------------------------
tar -tzf "$dist/$tarball" | grep -v '/$' | sort >"$scratch/tarball-files"
git -c core.quotepath=off ls-tree -r --name-only "$commit" | sed "s|^|hitovia-partivia-$version/|" | sort >"$scratch/commit-files"
cmp -s "$scratch/tarball-files" "$scratch/commit-files" || {
    diff "$scratch/commit-files" "$scratch/tarball-files" | head -n 10 >&2
    fail "the tarball does not hold the commit's files under hitovia-partivia-$version/"
}

# --- packing again gives the same bytes ------------------------------------------
packaging/release.sh package "$scratch/again" >/dev/null
for name in "$first" "$zip" "$installer" "$deb" "$tarball" SHA256SUMS; do
    cmp -s "$dist/$name" "$scratch/again/$name" || fail "$name is not the same when packed again"
done

# --- Hitovia.exe from the zip, under Wine -------------------------------------------
mkdir "$scratch/unzipped"
unzip -q "$dist/$zip" -d "$scratch/unzipped" || fail "unzip $zip"
# Once more on failure, as for the Windows tests: on a loaded machine Wine
# can lose a typed key.
drive_unzipped() {
    tests/VirtualScreen.sh 800x600 tests/WindowsEndToEnd.sh "$scratch/unzipped/Hitovia.exe" "$linux"
}
drive_unzipped || { echo "Driving the unzipped Hitovia.exe again"; drive_unzipped; } ||
    fail "Hitovia.exe from the zip under Wine"
# Both programs at the command prompt, through the zip's companions.
tests/WindowsTerminalRun.sh "$scratch/unzipped" "$(dirname "$linux")" ||
    fail "the zip's programs at the command prompt under Wine"

if [ "$failures" -ne 0 ]; then
    echo "$failures release check(s) failed" >&2
    exit 1
fi
echo "release $version: all checks passed"

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Qt 6.4.2 (qtbase: Core, Gui, Widgets, Test) for 64-bit Windows, static and optimised
# for size, with Debian's MinGW-w64 GCC 12, from Debian's own qt6-base source package; and
# into the same prefix the expat XML parser that the programs read GPX with, static, from
# Debian's expat source package (EXPAT_VERSION below, Debian's security patches applied).
#   cmake/qt-mingw/build.sh PREFIX
# About 75 minutes of CPU time, so about 40 minutes on two cores. Packages that are missing
# are installed with apt-get, which needs root; so does adding Debian's source archive to
# apt's sources when none is configured. The prefix can be moved afterwards: the toolchain
# file is kept inside it. WORK chooses the scratch folder (by default a new temporary one,
# removed when the build succeeds).
set -euo pipefail
PREFIX=${1:?usage: build.sh PREFIX}
HERE=$(cd "$(dirname "$0")" && pwd)
PREFIX=$(mkdir -p "$PREFIX" && cd "$PREFIX" && pwd)
if [ -z "${WORK:-}" ]; then
  WORK=$(mktemp -d)
  trap 'echo "The build folder $WORK is kept for a look." >&2' ERR
  REMOVE_WORK=yes
fi

PACKAGES=(g++-mingw-w64-x86-64-posix ninja-build cmake qt6-base-dev qt6-base-dev-tools dpkg-dev xz-utils)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi
# The pinned expat: 2.5.0 as Debian 12 ships it, with its security patches.
EXPAT_VERSION=2.5.0-1+deb12u2
# The source packages come from the same Debian archive as the binary packages:
# the address is the one apt already uses for bookworm's main component, so that
# a machine set to a mirror fetches from its mirror. Only adding that archive to
# apt's sources needs root; a user without it is told what to add, and fetching
# and building run as anyone.
DEB_SRC_FILE=/etc/apt/sources.list.d/debian-src.sources
DEB_URI=$(apt-get indextargets --format '$(REPO_URI)' 'Created-By: Packages' 'Label: Debian' \
            'Codename: bookworm' 'Component: main' | head -n 1)
if [ -z "$DEB_URI" ]; then
  echo "apt has no Debian 12 (bookworm) archive configured to take the source packages from." >&2
  exit 1
fi
DEB_SRC="Types: deb-src
URIs: $DEB_URI
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"
if ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "apt has no source archive to fetch qt6-base from. As root, write these lines" >&2
    echo "to $DEB_SRC_FILE and run apt-get update:" >&2
    echo "$DEB_SRC" >&2
    exit 1
  fi
  echo "$DEB_SRC" >"$DEB_SRC_FILE"
  apt-get update -qq
fi
cd "$WORK"
apt-get source --download-only qt6-base >/dev/null
tar xf qt6-base_6.4.2+dfsg.orig.tar.xz
cp "$HERE/mingw-w64.cmake" mingw.cmake
# Tablet events are off because Debian's source leaves out the tablet API header. Size:
# -Os, and every function in a section of its own, so that a program linked with
# -Wl,--gc-sections keeps only what it uses.
#
# UNUSED_FEATURES are parts of Qt that no window of ours can reach but that the linker
# cannot drop, because Qt's central classes refer to them (QWidget to the graphics view
# and to style sheets, QApplication to gestures and the session manager, QLocale to the
# extra calendars, QTextDocument to the Markdown and ODF writers...): switched off, they
# take about 1.5 MB from each program. A new use of one of them in our code shows as a
# compile or link error in the Windows build only (the Linux build uses Debian's full Qt):
# switch that one feature back on here, rebuild Qt and the cached archive, and raise the
# size limit in cmake/WindowsProgramTests.cmake by what the programs grew.
UNUSED_FEATURES=(
  graphicsview style_stylesheet mdiarea dockwidget calendarwidget datetimeedit
  colordialog fontdialog textodfwriter textmarkdownreader textmarkdownwriter gestures
  hijricalendar islamiccivilcalendar jalalicalendar undocommand undostack undogroup
  undoview wizard lcdnumber dial syntaxhighlighter movie pdf systemtrayicon
  sessionmanager
)
unused_flags=()
for feature in "${UNUSED_FEATURES[@]}"; do
  unused_flags+=("-DFEATURE_$feature=OFF")
done
cmake -G Ninja -S qtbase-everywhere-src-6.4.2 -B build \
  -DCMAKE_TOOLCHAIN_FILE="$WORK/mingw.cmake" -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DFEATURE_sql=OFF -DFEATURE_network=OFF \
  -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_printsupport=OFF \
  -DFEATURE_concurrent=OFF -DFEATURE_testlib=ON -DFEATURE_xml=OFF \
  -DFEATURE_tabletevent=OFF -DFEATURE_optimize_size=ON \
  "${unused_flags[@]}" \
  -DCMAKE_C_FLAGS="-ffunction-sections -fdata-sections" \
  -DCMAKE_CXX_FLAGS="-ffunction-sections -fdata-sections"
cmake --build build --parallel "$(nproc)"
cmake --install build
# Keep the toolchain inside the prefix, and no build-folder paths in its text files.
cp mingw.cmake "$PREFIX/mingw-w64.cmake"
{ grep -rl -F "$WORK" --include='*.prl' --include='*.pri' --include='*.cmake' "$PREFIX" || true; } |
while read -r f; do
  sed -i -e "s|$WORK/mingw.cmake|\${CMAKE_CURRENT_LIST_DIR}/../../../mingw-w64.cmake|g" \
         -e "s|$WORK/build|/build/qtbase|g" -e "s|$WORK/qtbase-everywhere-src-6.4.2|/build/qtbase-everywhere-src-6.4.2|g" "$f"
done

# expat, with the same compiler, flags and toolchain file as Qt. Debian's source
# package carries no configure script, so it is built with its CMake files. One of
# Debian's patches tests `#if XML_DTD == 1`, while CMake's config header defines
# XML_DTD empty: define it as 1, or that patch's code is left out.
apt-get source "expat=$EXPAT_VERSION" >/dev/null
EXPAT_SOURCE="$WORK/expat-${EXPAT_VERSION%%-*}/expat"
sed -i 's/^#cmakedefine XML_DTD$/#define XML_DTD 1/' "$EXPAT_SOURCE/expat_config.h.cmake"
grep -qx '#define XML_DTD 1' "$EXPAT_SOURCE/expat_config.h.cmake"
cmake -G Ninja -S "$EXPAT_SOURCE" -B build-expat \
  -DCMAKE_TOOLCHAIN_FILE="$PREFIX/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=MinSizeRel \
  -DCMAKE_C_FLAGS="-ffunction-sections -fdata-sections" -DCMAKE_INSTALL_PREFIX="$PREFIX" \
  -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
  -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF
cmake --build build-expat
cmake --install build-expat
mkdir -p "$PREFIX/share/doc/expat"
cp "$EXPAT_SOURCE/COPYING" "$PREFIX/share/doc/expat/COPYING"
# expat.pc names the folder it was installed to; relative, the prefix can move.
sed -i 's|^prefix=.*|prefix=${pcfiledir}/../..|' "$PREFIX/lib/pkgconfig/expat.pc"

cd /
[ "${REMOVE_WORK:-}" = yes ] && rm -rf "$WORK"
echo "Qt and expat for Windows installed in $PREFIX"

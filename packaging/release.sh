#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What users download, made from the committed tree alone (HEAD): changes not
# yet committed never reach a release.
#
#   release.sh build         exports HEAD into build-release/ and builds there
#                            the Windows programs and the Debian package
#   release.sh export        only the first half of build: exports HEAD
#   release.sh programs      only the second half: builds what export left
#   release.sh tarball DIR   makes the source tarball alone in DIR from what
#                            export left, and prints its path
#   release.sh package DIR   makes the downloads in DIR from what build left,
#                            compiling nothing:
#       LEEME-primero.txt
#       Hitovia-Partivia-VERSION-windows-x64.zip
#       Hitovia-Partivia-VERSION-instalador.exe
#       hitovia-partivia_VERSION-1_amd64.deb
#       hitovia-partivia-VERSION.tar.gz
#       SHA256SUMS
#   release.sh check         builds and packages twice from scratch and
#                            compares the bytes of the two sets
#   release.sh debian-version  prints the Debian package's version of what
#                            build exported (VERSION-1), for the tests
#
# Every date inside comes from the commit (SOURCE_DATE_EPOCH), entries and
# owners are fixed, and the builds run in the same folders, so that two runs
# on one commit give the same bytes. ./dev release runs it with QT_WINDOWS
# pointing at Qt for Windows.
set -euo pipefail
cd "$(dirname "$0")/.."

WORK=build-release
SOURCE=$WORK/source
PACKAGE_NAME=hitovia-partivia
# The Debian revision: the packaging's own count within one version. Named
# here only; the tests ask for it with debian-version.
DEBIAN_REVISION=1

export LC_ALL=C.UTF-8 TZ=UTC

# The commit that build exported; package and check keep to it even if HEAD
# moves meanwhile.
commit() { cat "$WORK/commit"; }

# The version and date of the exported tree's release, from its CMakeLists.txt
# and CHANGELOG.md.
release_facts() {
    read -r VERSION RELEASE_DATE < <(cmake -P "$SOURCE/cmake/Release.cmake")
    DEBIAN_SOURCE=$WORK/debian/$PACKAGE_NAME-$VERSION
    DEBIAN_VERSION=$VERSION-$DEBIAN_REVISION
    DEB=${PACKAGE_NAME}_${DEBIAN_VERSION}_amd64.deb
    ZIP=Hitovia-Partivia-$VERSION-windows-x64.zip
    INSTALLER=Hitovia-Partivia-$VERSION-instalador.exe
    TARBALL=$PACKAGE_NAME-$VERSION.tar.gz
    FIRST=LEEME-primero.txt
}

export_commit() {
    rm -rf "$WORK"
    mkdir -p "$SOURCE"
    git rev-parse --verify HEAD >"$WORK/commit"
    if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
        echo "note: uncommitted changes are left out; the release is made from $(commit)"
    fi
    git archive --format=tar "$(commit)" | tar -x -C "$SOURCE"
    export SOURCE_DATE_EPOCH
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct "$(commit)")
    release_facts
}

# The Windows build folder sits inside the export as build-windows does in
# a checkout, so that the sources are at the same place as seen from it and
# a compiler cache based on the checkout finds what ./dev compiled there.
WINDOWS_BUILD=$SOURCE/build-windows

build_windows() {
    : "${QT_WINDOWS:?QT_WINDOWS must name Qt for Windows (./dev release sets it)}"
    cmake -S "$SOURCE" -B "$WINDOWS_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
          -DCMAKE_TOOLCHAIN_FILE="$QT_WINDOWS/lib/cmake/Qt6/qt.toolchain.cmake" \
          -DQT_CHAINLOAD_TOOLCHAIN_FILE="$PWD/$SOURCE/cmake/mingw-w64.cmake" >/dev/null
    cmake --build "$WINDOWS_BUILD" -j "$(nproc)" --target hitovia partivia
}

# Debian's changelog entry for this version: its date is the release's, as
# CHANGELOG.md gives it; the maintainer is the package's.
debian_changelog() {
    local maintainer
    maintainer=$(sed -n 's/^Maintainer: //p' "$DEBIAN_SOURCE/debian/control")
    cat <<CHANGES
$PACKAGE_NAME ($DEBIAN_VERSION) unstable; urgency=medium

  * Release $VERSION; what it brings is in changelog.gz (CHANGELOG.md).

 -- $maintainer  $(date -u -R -d "$RELEASE_DATE 12:00")
CHANGES
}

build_debian() {
    mkdir -p "$DEBIAN_SOURCE"
    git archive --format=tar "$(commit)" | tar -x -C "$DEBIAN_SOURCE"
    debian_changelog >"$DEBIAN_SOURCE/debian/changelog"
    echo "Building the Debian package in $DEBIAN_SOURCE (log: $WORK/debian-build.log)"
    # No separate package of debugging symbols: nothing would publish it.
    if ! (cd "$DEBIAN_SOURCE" && DEB_BUILD_OPTIONS="parallel=$(nproc) noautodbgsym" dpkg-buildpackage -b -us -uc) \
        >"$WORK/debian-build.log" 2>&1; then
        tail -n 40 "$WORK/debian-build.log" >&2
        echo "The Debian package did not build: $WORK/debian-build.log says why." >&2
        exit 1
    fi
}

# What is compiled for the release, from the tree that export made.
build_programs() {
    export SOURCE_DATE_EPOCH
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct "$(commit)")
    release_facts
    build_windows
    build_debian
}

build() {
    export_commit
    build_programs
}

# The zip for Windows: the programs and their console companions, the users' guide, the licence and the
# notices, text files with Windows line ends.
package_zip() {
    python3 "$SOURCE/packaging/windows_zip.py" "$1/$ZIP" "$VERSION" \
        "LÉEME.txt=$SOURCE/packaging/LÉEME.txt" \
        "Hitovia.exe=$WINDOWS_BUILD/bin/Hitovia.exe" \
        "Partivia.exe=$WINDOWS_BUILD/bin/Partivia.exe" \
        "hitovia.com=$WINDOWS_BUILD/bin/hitovia.com" \
        "partivia.com=$WINDOWS_BUILD/bin/partivia.com" \
        "LICENSE=$SOURCE/LICENSE" \
        "NOTICES.txt=$SOURCE/NOTICES.txt"
}

# What Windows and the browser say before a first run, and what to do, in
# Spanish, beside the downloads, where a user reads it before downloading.
# Its name is plain ASCII: download sites rewrite other letters.
package_first_steps() {
    python3 "$SOURCE/packaging/windows_zip.py" --text "$1/$FIRST" "$VERSION" \
        "$SOURCE/packaging/LEEME-primero.txt"
    touch -d "@$SOURCE_DATE_EPOCH" "$1/$FIRST"
}

# The Windows installer, made with makensis from the zip's own files.
package_installer() {
    python3 "$SOURCE/packaging/windows_installer.py" "$1/$INSTALLER" "$VERSION" "$1/$ZIP" \
        "$SOURCE" "$WORK/installer"
}

package_tarball() {
    git archive --format=tar --prefix="$PACKAGE_NAME-$VERSION/" "$(commit)" | gzip -9n >"$1/$TARBALL"
}

# The source tarball alone, as package makes it, from what export left: it
# needs nothing compiled, so that its own check can start at once.
tarball() {
    [ -f "$WORK/commit" ] || { echo "nothing exported: run release.sh export first" >&2; exit 1; }
    release_facts
    mkdir -p "$1"
    package_tarball "$(cd "$1" && pwd)"
    echo "$1/$TARBALL"
}

package() {
    local out
    [ -f "$WORK/commit" ] || { echo "nothing built: run release.sh build first" >&2; exit 1; }
    export SOURCE_DATE_EPOCH
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct "$(commit)")
    release_facts
    mkdir -p "$1"
    out=$(cd "$1" && pwd)
    rm -f "$out/$FIRST" "$out/$ZIP" "$out/$INSTALLER" "$out/$DEB" "$out/$TARBALL" "$out/SHA256SUMS"
    package_first_steps "$out"
    package_zip "$out"
    package_installer "$out"
    # The package's files as the build staged them, packed again: dpkg-deb
    # clamps their times to SOURCE_DATE_EPOCH.
    (cd "$DEBIAN_SOURCE" && dh_builddeb --destdir="$out")
    package_tarball "$out"
    (cd "$out" && sha256sum "$ZIP" "$INSTALLER" "$DEB" "$TARBALL" "$FIRST" >SHA256SUMS)
}

# Two complete runs from scratch, compared byte for byte.
check() {
    local first=build-release-first name differ=0
    build
    rm -rf "$first"
    package "$first"
    build
    package dist
    for name in "$FIRST" "$ZIP" "$INSTALLER" "$DEB" "$TARBALL" SHA256SUMS; do
        if cmp -s "$first/$name" "dist/$name"; then
            echo "same bytes: $name"
        else
            echo "DIFFERENT: $name"
            differ=1
        fi
    done
    return "$differ"
}

case "${1:-}" in
    build) build ;;
    export) export_commit ;;
    programs) build_programs ;;
    tarball) tarball "${2:?usage: release.sh tarball DIR}" ;;
    package) package "${2:?usage: release.sh package DIR}" ;;
    check) check ;;
    debian-version) release_facts; echo "$DEBIAN_VERSION" ;;
    *) echo "usage: release.sh build | export | programs | tarball DIR | package DIR | check | debian-version" >&2; exit 2 ;;
esac

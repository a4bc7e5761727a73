#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The source tarball stands alone: unpacked where nothing of this checkout is
# near (no ../shared with Qt for Windows), with an empty cache, its own
# ./dev test passes. The folder's path has a space and an accented letter,
# as a user's folder may, so that every script and test meets one.
#
#   SourceTarballTest.sh TARBALL
#
# The nested run leaves out the release stage, which would start this test
# again. Its compiler cache is the calling run's, when that has one (CCACHE_DIR,
# as ./dev sets it): the tree is compiled and tested on its own, but a source
# compiled before with the same flags is not compiled again.
set -euo pipefail

tarball=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/cache" "$scratch/código fuente"
[ -z "${CCACHE_DIR:-}" ] || ln -s "$(realpath -m "$CCACHE_DIR")" "$scratch/cache/ccache"
tar -xzf "$tarball" -C "$scratch/código fuente"
tree=$(find "$scratch/código fuente" -mindepth 1 -maxdepth 1 -name 'hitovia-partivia-*' -type d)
[ ! -e "$tree/../shared" ] || { echo "FAIL: $tree has a shared/ beside it" >&2; exit 1; }

(cd "$tree" && env -u QT_MINGW_DIR HITOVIA_PARTIVIA_CACHE="$scratch/cache" \
    HITOVIA_PARTIVIA_RELEASE_TEST=no ./dev test) || { echo "FAIL: ./dev test in the unpacked tarball" >&2; exit 1; }
echo "source tarball: ./dev test passes in the unpacked tree"

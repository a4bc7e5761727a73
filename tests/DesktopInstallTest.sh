#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a scratch prefix, as a packager would, and checks
# that a desktop finds everything where it looks: both programs, their menu
# entries (valid, opening a track given as the argument), their icons in
# every size, the .plt, FIT and TCX file types, which the MIME database must
# accept, and each program's AppStream metadata and manual page, of this
# version.
#
# usage: DesktopInstallTest.sh BUILD_DIR VERSION RELEASE_DATE ICON_SIZE...
set -eu

build=$1
version=$2
date=$3
shift 3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The width and height stored in a PNG's header, as "WxH".
png_size() {
    od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", (($1*256+$2)*256+$3)*256+$4, (($5*256+$6)*256+$7)*256+$8 }'
}

cmake --install "$build" --prefix "$prefix" >/dev/null

for program in hitovia partivia; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program is not installed"
    # The installed program finds its window's module, wherever the prefix
    # is: the window is still open when it is stopped, where a missing module
    # would have ended the program at once.
    rc=0
    timeout 3 env QT_QPA_PLATFORM=offscreen "$prefix/bin/$program" >/dev/null 2>"$prefix/window-err" || rc=$?
    [ "$rc" = 124 ] || fail "$program opens no window once installed (exit code $rc): $(cat "$prefix/window-err")"

    entry=$prefix/share/applications/$program.desktop
    if [ ! -f "$entry" ]; then
        fail "share/applications/$program.desktop is not installed"
    else
        # Hints are advice; errors and warnings fail.
        if ! report=$(desktop-file-validate "$entry" 2>&1) ||
            printf '%s\n' "$report" | grep -E ': (error|warning): ' >/dev/null; then
            fail "$program.desktop: $report"
        fi
        for line in "Exec=$program %f" "Icon=$program" "Categories=Utility;Geography;" \
                    "MimeType=application/x-oziexplorer-track;application/gpx+xml;application/vnd.google-earth.kml+xml;application/vnd.google-earth.kmz;application/vnd.ant.fit;application/vnd.garmin.tcx+xml;"; do
            grep -qxF "$line" "$entry" || fail "$program.desktop lacks '$line'"
        done
        grep -q '^Comment=..*' "$entry" || fail "$program.desktop has no comment"
    fi

    for size in "$@"; do
        icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$program.png
        if [ ! -f "$icon" ]; then
            fail "icon $program $size is not installed"
        elif [ "$(png_size "$icon")" != "${size}x${size}" ]; then
            fail "icon $program $size is $(png_size "$icon")"
        fi
    done
done

types=$prefix/share/mime/packages/oziexplorer-track.xml
if [ ! -f "$types" ]; then
    fail "share/mime/packages/oziexplorer-track.xml is not installed"
else
    xmllint --noout "$types" || fail "oziexplorer-track.xml is not well-formed"
    # The MIME database compiles the type; it reports a bad package on stderr.
    report=$(XDG_DATA_DIRS="$prefix/share" update-mime-database "$prefix/share/mime" 2>&1) ||
        fail "update-mime-database: $report"
    [ -z "$report" ] || fail "update-mime-database: $report"
    [ -f "$prefix/share/mime/application/x-oziexplorer-track.xml" ] ||
        fail "the MIME database has no application/x-oziexplorer-track"
    grep -q ':application/x-oziexplorer-track:\*\.plt' "$prefix/share/mime/globs2" ||
        fail "the MIME database does not map *.plt to the track type"
fi

# FIT and TCX, our own types: compiled with the .plt type above, and a FIT
# track told from a FITS image of the same extension by its signature,
# with the system's types beside ours as a desktop has them.
types=$prefix/share/mime/packages/fit-tcx-tracks.xml
if [ ! -f "$types" ]; then
    fail "share/mime/packages/fit-tcx-tracks.xml is not installed"
else
    xmllint --noout "$types" || fail "fit-tcx-tracks.xml is not well-formed"
    for type in application/vnd.ant.fit application/vnd.garmin.tcx+xml; do
        [ -f "$prefix/share/mime/$type.xml" ] || fail "the MIME database has no $type"
    done
    if command -v gio >/dev/null && [ -f /usr/share/mime/packages/freedesktop.org.xml ]; then
        both=$prefix/both
        mkdir -p "$both/mime/packages"
        cp /usr/share/mime/packages/freedesktop.org.xml "$types" "$both/mime/packages/"
        update-mime-database "$both/mime" >/dev/null 2>&1 || fail "update-mime-database with the system's types"
        printf '\016\020\021\010\000\000\000\000.FIT' >"$prefix/paseo.fit"
        printf 'SIMPLE  =                    T\n' >"$prefix/galaxia.fit"
        printf '<TrainingCenterDatabase xmlns="http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2"/>' \
            >"$prefix/paseo.tcx"
        for check in paseo.fit:application/vnd.ant.fit galaxia.fit:application/fits \
                     paseo.tcx:application/vnd.garmin.tcx+xml; do
            found=$(XDG_DATA_HOME=$prefix/none XDG_DATA_DIRS=$both gio info -a standard::content-type \
                "$prefix/${check%%:*}" | sed -n 's/.*standard::content-type: //p')
            [ "$found" = "${check#*:}" ] || fail "${check%%:*} is '$found', not ${check#*:}"
        done
    fi
fi

for program in hitovia partivia; do
    metainfo=$(find "$prefix/share/metainfo" -name "*.$program.metainfo.xml" 2>/dev/null)
    if [ ! -f "$metainfo" ]; then
        fail "share/metainfo/*.$program.metainfo.xml is not installed"
    else
        report=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "$metainfo: $report"
        grep -qF "<release version=\"$version\" date=\"$date\"/>" "$metainfo" ||
            fail "$program's AppStream metadata lacks the release $version of $date"
        grep -qF "<launchable type=\"desktop-id\">$program.desktop</launchable>" "$metainfo" ||
            fail "$program's AppStream metadata does not launch $program.desktop"
    fi

    page=$prefix/share/man/man1/$program.1
    if [ ! -f "$page" ]; then
        fail "share/man/man1/$program.1 is not installed"
    else
        # man reports a page's formatting mistakes on stderr.
        if ! text=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>"$prefix/man-warnings") ||
            [ -s "$prefix/man-warnings" ]; then
            fail "$program.1: $(cat "$prefix/man-warnings")"
        fi
        for option in --version --help; do
            printf '%s\n' "$text" | grep -qe "$option" || fail "$program.1 does not document $option"
        done
        printf '%s\n' "$text" | grep -q "$version *$date" || fail "$program.1 is not of $version, $date"
    fi
done

if [ "$failures" -ne 0 ]; then
    echo "$failures install check(s) failed" >&2
    exit 1
fi
echo "install into a scratch prefix: all checks passed"

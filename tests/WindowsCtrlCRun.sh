#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Ctrl+C pressed in the console while `hitovia --cada 1 *.plt` saves a run of
# tracks under Wine, through the console companion: the run ends with the
# exit code of Ctrl+C, no temporary file is left, every waypoint file there
# is whole, and every track reported as done has its file.
#
#   WindowsCtrlCRun.sh WINDOWS_BIN PRESS_CTRL_C_EXE
#
# WINDOWS_BIN holds Hitovia.exe and hitovia.com. WINEPREFIX is set (./dev
# sets it).
set -euo pipefail

windows_bin=$1
press=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir "$work/bin" "$work/tracks" "$work/reference"
cp "$windows_bin/Hitovia.exe" "$windows_bin/hitovia.com" "$press" "$work/bin/"

# One track of 1,100 points about 0.4 km apart, 55 waypoints at 1 km, under
# 600 names: more than one group of saves.
{
    printf 'OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in Feet\r\nReserved 3\r\n'
    printf '0,2,255,Ida,0,0,2,8421376\r\n1100\r\n'
    for ((i = 0; i < 1100; i++)); do
        lat=$((4150000 + i * 271 + (i * i) % 97))   # millionths of a degree
        lon=$((380000 + i * 353 - (i * 7) % 41))
        printf '%d.%06d,-%d.%06d,0,%d,45000.%07d,17-03-2023,10:00:00\r\n' \
            $((lat / 1000000)) $((lat % 1000000)) $((lon / 1000000)) $((lon % 1000000)) $((2100 + i % 300)) "$i"
    done
} >"$work/reference/ida.plt"
for ((i = 0; i < 600; i++)); do
    cp "$work/reference/ida.plt" "$work/tracks/$(printf 'r%03d' "$i").plt"
done

# The waypoint file each of them gets from a run left alone.
(cd "$work/reference" && wine "$work/bin/Hitovia.exe" --cada 1 ida.plt >/dev/null) ||
    fail "Hitovia.exe --cada 1 on the reference track failed"

# Each run in a console, which Wine makes for a terminal: Ctrl+C reaches the
# processes attached to one. It is pressed once a group's waypoint files are
# being renamed into place, and once a group is reported and the next one is
# being written.
export PRESS FOLDER REPORT COMMAND WHEN
PRESS=$(winepath -w "$work/bin/PressCtrlC.exe" 2>/dev/null)
FOLDER=$(winepath -w "$work/tracks" 2>/dev/null)
REPORT=$(winepath -w "$work/report.txt" 2>/dev/null)
COMMAND="\"$(winepath -w "$work/bin/hitovia.com" 2>/dev/null)\" --cada 1 *.plt"
for WHEN in colocado informado; do
    rm -f "$work/tracks/"*.wpt
    (cd "$work/tracks" &&
     SHELL=/bin/bash timeout 300 script -qec 'wine "$PRESS" "$WHEN" "$FOLDER" "$REPORT" "$COMMAND"' /dev/null \
         </dev/null >"$work/console" 2>&1) || fail "$WHEN: the run failed or did not end: $(cat "$work/console")"
    tr -d '\r' <"$work/report.txt" >"$work/report"
    [ "$(tail -n 1 "$work/report")" = "Ctrl+C C000013A" ] ||
        fail "$WHEN: not ended by Ctrl+C with its exit code: $(tail -n 1 "$work/report")"
    left=$(find "$work/tracks" -name '~hp*.tmp' -printf '%f ')
    [ -z "$left" ] || fail "$WHEN: temporary files left: $left"
    saved=0
    for file in "$work/tracks/"*.wpt; do
        [ -e "$file" ] || break
        cmp -s "$file" "$work/reference/ida.wpt" || fail "$WHEN: ${file##*/} is not whole"
        saved=$((saved + 1))
    done
    [ "$saved" -gt 0 ] && [ "$saved" -lt 600 ] || fail "$WHEN: $saved waypoint files, not some of 600"
    reported=0
    while read -r name; do
        [ -f "$work/tracks/$name" ] || fail "$WHEN: $name was reported and is not there"
        reported=$((reported + 1))
    done < <(sed -n "s/^r[0-9]*\.plt: 55 waypoints en '\(r[0-9]*\.wpt\)'\.$/\1/p" "$work/report")
    [ "$WHEN" = colocado ] || [ "$reported" -gt 0 ] || fail "$WHEN: no track reported before Ctrl+C"
    echo "ok: Ctrl+C ($WHEN) with $saved of 600 waypoint files in place, $reported reported:" \
         "exit code C000013A, every file whole, no temporary file left"
done

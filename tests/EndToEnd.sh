#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Drives a real program on a virtual screen as a person would: keys typed
# with xdotool into its window and its message boxes, then checks the files
# it wrote and that it ended cleanly.
#
#   EndToEnd.sh hitovia|partivia PROGRAM
#
# Run on a virtual screen (VirtualScreen.sh; CTest does).
set -euo pipefail

which=$1
program=$2
work=$(mktemp -d)
trap 'rm -rf "$work"; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null || true' EXIT

. "$(dirname "$0")/XdotoolSteps.sh"

# A track of 1,100 points about 0.4 km apart along a meridian.
write_track() {
    {
        printf 'OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in Feet\r\nReserved 3\r\n'
        printf '0,2,255,Ida,0,0,2,8421376\r\n1100\r\n'
        local i v
        for ((i = 0; i < 1100; i++)); do
            v=$((400000 + i * 36))  # ten-thousandths of a degree: 0.0036 degrees is 0.4 km
            printf '%d.%04d,-3.700000,0,2100,45000.%07d,17-03-2023,10:00:00\r\n' $((v / 10000)) $((v % 10000)) "$i"
        done
    } >"$1"
}

# Enter in the file name field moves the focus on to the chooser, also when
# the run it started showed a box: Space then presses the chooser, whose
# dialog opens, and Esc closes it again.
focus_on_chooser() {
    keys_to "$main" space
    keys_to '^Seleccionar un track' Escape
    gone '^Seleccionar un track'
}

# Types a track's path into the file name field of the main window and
# presses Enter.
type_track() {
    local id
    id=$(window "$main")
    xdotool windowfocus --sync "$id"
    sleep 0.3
    xdotool key --clearmodifiers alt+f
    type_text "$1"
    xdotool key Return
}

# Answers the announcement of the parts and the box that says the track was
# divided, then leaves the program with Esc.
accept_division_and_leave() {
    keys_to "$box" Return            # "El track <...> se dividirá en 2 partes ..."
    sleep 0.3
    keys_to "$box" Return            # "El track ha sido dividido correctamente."
    gone "$box"
    keys_to "$main" Escape
    finish
}

# The same track as GPX, as GPSBabel writes one.
write_gpx_track() {
    {
        printf '<?xml version="1.0" encoding="UTF-8"?>\n<gpx version="1.0" creator="GPSBabel" '
        printf 'xmlns="http://www.topografix.com/GPX/1/0">\n  <trk>\n    <name>Ida</name>\n    <trkseg>\n'
        local i v
        for ((i = 0; i < 1100; i++)); do
            v=$((400000 + i * 36))
            printf '      <trkpt lat="%d.%04d00000" lon="-3.700000000">\n        <ele>640.080</ele>\n      </trkpt>\n' \
                $((v / 10000)) $((v % 10000))
        done
        printf '    </trkseg>\n  </trk>\n</gpx>\n'
    } >"$1"
}

case $which in
hitovia)
    # Typed by xdotool, which gives capital letters outside ASCII in lower
    # case: the name keeps to small letters.
    track="$work/ruta de ñandú.plt"
    wpt="$work/ruta de ñandú.wpt"
    write_track "$track"
    main='Waypoints$'
    box='^Utilidad para insertar waypoints'
    "$program" &
    pid=$!
    type_track "$track"
    keys_to "$box" Return            # "El fichero de Waypoints ha sido generado."
    gone "$box"
    focus_on_chooser
    first=$(cat "$wpt") || fail "no waypoint file"
    # Again, from the panel, which passes Enter on to the window: the
    # question, answered with the default button (Yes).
    keys_to "$main" alt+i shift+Tab Return
    keys_to "$box" Return            # "... ya existe. ¿Deseas sobrescribirlo?"
    sleep 0.3
    keys_to "$box" Return            # "... ha sido generado."
    gone "$box"
    keys_to "$main" Escape
    finish
    head -n 4 "$wpt" | tr -d '\r' | diff - <(printf 'OziExplorer Waypoint File Version 1.1\nWGS 84\nReserved 2\ngarmin\n') ||
        fail "waypoint file header"
    count=$(grep -c '^-1, ' "$wpt")
    # 1,100 points 0.4 km apart run 439.6 km: a waypoint about every km.
    [ "$count" -ge 430 ] && [ "$count" -le 445 ] || fail "$count waypoints"
    [ "$first" = "$(cat "$wpt")" ] || fail "the second file differs from the first"

    # A GPX track as the argument, as "Open with" gives it, answered in GPX.
    gpx="$work/ruta de ñandú.gpx"
    write_gpx_track "$gpx"
    "$program" "$gpx" &
    pid=$!
    keys_to "$main" Return
    keys_to "$box" Return            # "El fichero de Waypoints ha sido generado."
    gone "$box"
    keys_to "$main" Escape
    finish
    gpx_count=$(grep -c '<wpt ' "$work/ruta de ñandú - Waypoints.gpx") || fail "no GPX waypoint file"
    [ "$gpx_count" = "$count" ] || fail "$gpx_count GPX waypoints, $count in the .wpt"
    ;;
partivia)
    track="$work/Ruta de Ñandú.plt"
    printf 'esto no es un track\r\n' >"$track"
    main='de Tracks$'
    box='^Utilidad para dividir tracks'
    # The track comes as the argument, as "Open with" gives it.
    "$program" "$track" &
    pid=$!
    # Not a track yet: Enter from the panel, where the focus starts, and
    # from the list, both of which pass Enter on to the window.
    keys_to "$main" Return
    keys_to "$box" Return            # "El fichero indicado no es un track correcto."
    gone "$box"
    keys_to "$main" alt+n Return
    keys_to "$box" Return
    gone "$box"
    # And from the file name field, which moves the focus on.
    keys_to "$main" alt+f Return
    keys_to "$box" Return
    gone "$box"
    focus_on_chooser
    write_track "$track"
    keys_to "$main" Return
    accept_division_and_leave
    for n in 1 2; do
        part="$work/$n - Ruta de Ñandú.plt"
        [ -f "$part" ] || fail "no part $n"
        head -n 5 "$part" | cmp -s - <(head -n 5 "$track") || fail "header of part $n"
    done
    [ "$(sed -n 6p "$work/1 - Ruta de Ñandú.plt")" = $'750\r' ] || fail "count of part 1"
    [ "$(sed -n 6p "$work/2 - Ruta de Ñandú.plt")" = $'350\r' ] || fail "count of part 2"
    cat "$work/1 - Ruta de Ñandú.plt" "$work/2 - Ruta de Ñandú.plt" | grep -c '^4[0-9]\.' | grep -qx 1100 ||
        fail "points lost"
    [ ! -e "$work/3 - Ruta de Ñandú.plt" ] || fail "a third part"

    # A GPX track typed into the emptied field, divided into GPX parts.
    gpx="$work/ruta.gpx"
    write_gpx_track "$gpx"
    "$program" &
    pid=$!
    type_track "$gpx"
    accept_division_and_leave
    [ "$(grep -c '<trkpt ' "$work/1 - ruta.gpx")" = 750 ] || fail "points of GPX part 1"
    [ "$(grep -c '<trkpt ' "$work/2 - ruta.gpx")" = 350 ] || fail "points of GPX part 2"
    [ ! -e "$work/3 - ruta.gpx" ] || fail "a third GPX part"
    ;;
*)
    fail "usage: EndToEnd.sh hitovia|partivia PROGRAM"
    ;;
esac
echo "ok: $which"

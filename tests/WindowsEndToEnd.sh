#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Hitovia.exe under Wine, driven on a virtual screen as a person would: the
# track's path typed in Windows form into its window, Enter, the box answered,
# Esc. The Linux program is driven the same way on a copy of the same track,
# and the two waypoint files must be the same, byte for byte. Then the same
# track as GPX, which Hitovia.exe gets as its argument ("Open with"), and whose
# GPX waypoint file must again be the Linux program's. Last, where the folder
# button opens the track chooser: in a copy's own folder, and in the user's
# Documents beside the installer's uninstaller.
#
#   WindowsEndToEnd.sh HITOVIA_EXE LINUX_HITOVIA
#
# Run on a virtual screen (VirtualScreen.sh; CTest does), with WINEPREFIX set
# (./dev sets it).
set -euo pipefail

exe=$1
linux=$2
work=$(mktemp -d)
# Wine's desktop belongs to the display of the first program that a prefix's
# server starts, and the unit tests run without one: this run has a prefix of
# its own, whose server ends with it.
export WINEPREFIX="${WINEPREFIX:-$HOME/.wine}-screen" WINEDEBUG=-all
trap 'rm -rf "$work"; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; wineserver -k 2>/dev/null || true' EXIT
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot --init >/dev/null 2>&1 || true
    wineserver --wait
fi

. "$(dirname "$0")/XdotoolSteps.sh"
[ -x "$linux" ] || fail "$linux is missing: build the Linux programs first (./dev test)"

# A track of 1,100 points about 0.4 km apart, north-east across Aragon, with
# fractions in every coordinate so that the distances use all their digits.
write_track() {
    {
        printf 'OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in Feet\r\nReserved 3\r\n'
        printf '0,2,255,Ida,0,0,2,8421376\r\n1100\r\n'
        local i lat lon
        for ((i = 0; i < 1100; i++)); do
            lat=$((4150000 + i * 271 + (i * i) % 97))   # millionths of a degree
            lon=$((-380000 + i * 353 - (i * 7) % 41))
            printf '%d.%06d,%s%d.%06d,0,%d,45000.%07d,17-03-2023,10:00:00\r\n' \
                $((lat / 1000000)) $((lat % 1000000)) "$([ "$lon" -lt 0 ] && echo -)" \
                $((${lon#-} / 1000000)) $((${lon#-} % 1000000)) $((2100 + i % 300)) "$i"
        done
    } >"$1"
}

# Starts the program, types the track's path as given (nothing when it is
# empty: the program was given the track), generates the waypoints, answers
# the box and leaves with Esc.
drive() {
    local typed=$1 started id=
    shift
    started=$(date +%s%N)
    "$@" &
    pid=$!
    id=$(visible_window 30 --name 'Waypoints$') || fail "no window from $*"
    echo "window shown $(( ($(date +%s%N) - started) / 1000000 )) ms after starting $*"
    xdotool windowfocus --sync "$id"
    sleep 0.3
    if [ -n "$typed" ]; then
        xdotool key --clearmodifiers alt+f
        type_text "$typed"
    fi
    xdotool key Return
    keys_to '^Utilidad para insertar waypoints' Return   # "... ha sido generado."
    gone '^Utilidad para insertar waypoints'
    keys_to 'Waypoints$' Escape
    finish
}

# The waypoint file that each program wrote from TRACK is there and the
# same, byte for byte, and the track is as it was.
#   same_output TRACK OUTPUT
same_output() {
    [ -s "$work/linux/$2" ] || fail "the Linux program wrote no $2"
    [ -s "$work/windows/$2" ] || fail "Hitovia.exe wrote no $2"
    cmp "$work/linux/$2" "$work/windows/$2" || {
        diff <(tr -d '\r' <"$work/linux/$2") <(tr -d '\r' <"$work/windows/$2") | head -n 20
        fail "the two $2 differ"
    }
    cmp -s "$work/linux/$1" "$work/windows/$1" || fail "$1 was changed"
}

# Wine does not follow xdotool's remapping of a spare key from one typed
# letter outside the keyboard map to the next: one such letter only.
name='ruta de la montaña'
mkdir "$work/linux" "$work/windows"
write_track "$work/linux/$name.plt"
cp "$work/linux/$name.plt" "$work/windows/$name.plt"

drive "$work/linux/$name.plt" "$linux"
windows_path=$(winepath -w "$work/windows/$name.plt" 2>/dev/null)
case $windows_path in
*\\*) ;;
*) fail "no Windows path for the track: '$windows_path'" ;;
esac
drive "$windows_path" wine "$exe"

same_output "$name.plt" "$name.wpt"
echo "ok: $(grep -c '^-1,' "$work/windows/$name.wpt") waypoints, the same on Linux and Windows"

# The same track as GPX, as GPSBabel writes it: typed into the Linux program,
# given to Hitovia.exe as its argument.
gpsbabel -i ozi -f "$work/linux/$name.plt" -o gpx -F "$work/linux/$name.gpx"
cp "$work/linux/$name.gpx" "$work/windows/$name.gpx"
drive "$work/linux/$name.gpx" "$linux"
drive "" wine "$exe" "$(winepath -w "$work/windows/$name.gpx" 2>/dev/null)"
gpx="$name - Waypoints.gpx"
same_output "$name.gpx" "$gpx"
[ "$(grep -c '<wpt ' "$work/windows/$gpx")" = "$(grep -c '^-1,' "$work/windows/$name.wpt")" ] ||
    fail "the GPX track gave other waypoints than the .plt"
echo "ok: the GPX track's waypoints, the same on Linux and Windows"

# The same GPX in windows-1252, as some editors save it, with a name that
# only that code page spells: Windows' own converters must read it as ICU
# does on Linux.
w1252="$name 1252"
sed -e '1s/encoding="UTF-8"/encoding="windows-1252"/' -e '0,/<name>[^<]*<\/name>/s//<name>Peña del Ñandú, 5 €<\/name>/' \
    "$work/linux/$name.gpx" | iconv -f UTF-8 -t WINDOWS-1252 >"$work/linux/$w1252.gpx"
grep -q 'encoding="windows-1252"' "$work/linux/$w1252.gpx" && LC_ALL=C grep -q $'\xF1' "$work/linux/$w1252.gpx" ||
    fail "no windows-1252 GPX made from GPSBabel's"
cp "$work/linux/$w1252.gpx" "$work/windows/$w1252.gpx"
drive "$work/linux/$w1252.gpx" "$linux"
drive "" wine "$exe" "$(winepath -w "$work/windows/$w1252.gpx" 2>/dev/null)"
same_output "$w1252.gpx" "$w1252 - Waypoints.gpx"
cmp -s "$work/windows/$w1252 - Waypoints.gpx" "$work/windows/$gpx" ||
    fail "the windows-1252 GPX gave other waypoints than the UTF-8 one"
echo "ok: the windows-1252 GPX track's waypoints, the same on Linux and Windows"

# The folder button opens the track chooser where the tracks are likely to
# be, which Qt's dialog records on closing under the key that LÉEME.txt
# names: a copy kept in a folder of the user's, as from the zip, opens its
# own folder; a copy with the installer's uninstaller beside it, the user's
# Documents.
dialog_key='HKCU\Software\QtProject\OrganizationDefaults\FileDialog'
# Opens the chooser of PROGRAM and closes it; `opened` is then the folder
# where it opened, as the URL that the dialog keeps.
chooser_opens() {
    wine reg delete "$dialog_key" /f >/dev/null 2>&1 || true
    wine "$1" &
    pid=$!
    # Enter in the empty file name field moves the focus on to the button.
    keys_to 'Waypoints$' alt+f
    sleep 0.3
    xdotool key Return
    sleep 0.3
    xdotool key space
    keys_to '^Seleccionar un track' Escape
    gone '^Seleccionar un track'
    keys_to 'Waypoints$' Escape
    finish
    opened=$(wine reg query "$dialog_key" /v lastVisited 2>/dev/null | tr -d '\r' |
        sed -n 's/^ *lastVisited *REG_SZ *//p')
    wine reg delete "$dialog_key" /f >/dev/null 2>&1 || true
}
mkdir "$work/Rutas del zip" "$work/instalado"
cp "$exe" "$work/Rutas del zip/Hitovia.exe"
cp "$exe" "$work/instalado/Hitovia.exe"
: >"$work/instalado/Desinstalar.exe"
chooser_opens "$work/Rutas del zip/Hitovia.exe"
[[ $opened == file:///*/Rutas%20del%20zip || $opened == file:///*/Rutas\ del\ zip ]] ||
    fail "a copy from the zip: the chooser opened in '$opened', not its own folder"
echo "ok: a copy from the zip opens the chooser in its own folder ($opened)"
chooser_opens "$work/instalado/Hitovia.exe"
[[ $opened == file:///*/Documents ]] ||
    fail "an installed copy: the chooser opened in '$opened', not the user's Documents"
echo "ok: an installed copy opens the chooser in the user's Documents ($opened)"

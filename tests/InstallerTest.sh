#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows installer under Wine, in a prefix made fresh for this run, where
# another program already holds .plt as its default:
#   - a silent install puts the zip's files, and only them, into the user's
#     programs folder, the Start menu shortcuts point at the programs and
#     the guide, there is no desktop icon, and the registry holds "Abrir con" for .plt, .gpx,
#     .kml, .kmz, .fit and .tcx
#     and the "Aplicaciones" entry, under HKEY_CURRENT_USER alone, while the
#     other program keeps .plt;
#   - the installed Hitovia.exe, started with the command the registry gives
#     "Abrir con" and a track as %1, writes the Linux program's waypoint
#     file, byte for byte;
#   - `hitovia` and `partivia` typed with the installed folder at the command
#     prompt run the console companions, which answer as the programs do;
#   - installing while Hitovia.exe runs fails, and says so; installing again
#     once it is closed, in place or into a folder that /D= names, leaves
#     one copy and one "Aplicaciones" entry;
#   - the uninstall command, silent, leaves the registry and the user's
#     folders as they were before the install, the user's tracks and
#     waypoint files among them, and .plt with its other program.
#
#   InstallerTest.sh INSTALLER ZIP LINUX_HITOVIA
#
# Run on a virtual screen (VirtualScreen.sh; ./dev test does).
set -euo pipefail
cd "$(dirname "$0")/.."

installer=$(realpath "$1")
zip=$(realpath "$2")
linux=$(realpath "$3")
scratch=$(mktemp -d)
export WINEPREFIX=$scratch/wine WINEARCH=win64 WINEDEBUG=-all
# Wine's menu builder would copy the shortcuts and the file types into this
# machine's own desktop menus: it stays off.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# The prefix goes once Wine has stopped writing into it.
cleanup() {
    [ -z "${pid:-}" ] || kill "$pid" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

. tests/XdotoolSteps.sh

started=$SECONDS
wineboot --init >/dev/null 2>&1 || true
wineserver --wait
echo "fresh Wine prefix in $((SECONDS - started)) s"

user=$(wine cmd /c 'echo %USERNAME%' 2>/dev/null | tr -d '\r')
users="$WINEPREFIX/drive_c/users/$user"
folder="$users/AppData/Local/Programs/Hitovia y Partivia"
windows_folder="C:\\users\\$user\\AppData\\Local\\Programs\\Hitovia y Partivia"
menu="$users/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
classes='HKCU\Software\Classes'
apps='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall'

# `reg query` output without Wine's CR, or nothing when the key is missing
# (reg then says so on its standard output).
query() {
    local out
    out=$(wine reg query "$@" 2>/dev/null) || return 0
    printf '%s\n' "$out" | tr -d '\r'
}
# The data of one value, and failure when there is no such value:
#   value KEY NAME, or value KEY /ve for the key's default.
value() {
    local name=$2
    [ "$name" = /ve ] && name='(Default)'
    query "$1" | awk -F '    ' -v name="$name" '$2 == name { found = 1; print $4 } END { exit !found }'
}
# What this test compares before the install and after the uninstall: the
# registry where the installer writes, and the user's folders.
snapshot() {
    query "$classes" /s
    query "$apps" /s
    (cd "$users" && find . -path ./Temp -prune -o -print | sort)
}

wine reg add "$classes\\.plt" /ve /d OtroPrograma.Track /f >/dev/null 2>&1
snapshot >"$scratch/before"

# --- a silent install ------------------------------------------------------------
wine "$installer" /S || fail "the silent install ended with $?"

mkdir "$scratch/zip"
unzip -q "$zip" -d "$scratch/zip"
diff <(cd "$folder" && ls -A | sort) <( (ls -A "$scratch/zip"; echo Desinstalar.exe) | sort) ||
    fail "the installed files are not the zip's and the uninstaller"
for name in $(cd "$scratch/zip" && ls -A); do
    cmp -s "$scratch/zip/$name" "$folder/$name" || fail "the installed $name is not the zip's"
done
echo "ok: the zip's files and the uninstaller in $windows_folder"

# Each shortcut's target, description and icon, from the .lnk file itself:
# the local path in its link information, then its strings in order.
python3 - "$menu" "$windows_folder" <<'LINKS' || fail "the Start menu shortcuts (above)"
import os, struct, sys

menu, folder = sys.argv[1], sys.argv[2]
# Each shortcut: its target in the folder, its description, and whether it
# takes its icon from its target (the guide takes Notepad's).
expected = {
    "Hitovia": ("Hitovia.exe", "Escribe un fichero de waypoints, uno cada tantos kilómetros a lo largo de un track", True),
    "Partivia": ("Partivia.exe", "Divide un track en partes de tantos puntos como admita un GPS", True),
    "Guía de Hitovia y Partivia": ("LÉEME.txt", "Cómo se usan Hitovia y Partivia", False),
}
problems = []
for program, (file, description, own_icon) in expected.items():
    path = os.path.join(menu, program + ".lnk")
    if not os.path.isfile(path):
        problems.append(f"no {program}.lnk in the Start menu")
        continue
    data = open(path, "rb").read()
    flags = struct.unpack_from("<I", data, 0x14)[0]
    pos = 0x4C
    if flags & 0x01:
        pos += 2 + struct.unpack_from("<H", data, pos)[0]
    target = None
    if flags & 0x02:
        base = pos + struct.unpack_from("<I", data, pos + 16)[0]
        target = data[base:data.index(b"\0", base)].decode("latin-1")
        pos += struct.unpack_from("<I", data, pos)[0]
    strings = []
    for bit in (0x04, 0x08, 0x10, 0x20, 0x40):
        if flags & bit:
            count = struct.unpack_from("<H", data, pos)[0]
            # Wine counts the closing NUL too, Windows does not.
            text = data[pos + 2:pos + 2 + 2 * count].decode("utf-16-le").rstrip("\0")
            strings.append((bit, text))
            pos += 2 + 2 * count
    strings = dict(strings)
    exe = f"{folder}\\{file}"
    if target != exe:
        problems.append(f"{program}.lnk points at {target!r}, not {exe!r}")
    if strings.get(0x04) != description:
        problems.append(f"{program}.lnk is described as {strings.get(0x04)!r}")
    if own_icon and strings.get(0x40) != exe:
        problems.append(f"{program}.lnk takes its icon from {strings.get(0x40)!r}")
for problem in problems:
    print("shortcut:", problem, file=sys.stderr)
sys.exit(1 if problems else 0)
LINKS
[ ! -e "$users/Desktop/Hitovia.lnk" ] && [ ! -e "$users/Desktop/Partivia.lnk" ] ||
    fail "a desktop icon that nobody asked for"
echo "ok: the Start menu shortcuts point at the programs and the guide, with their descriptions and icons"

# Every value the installer writes, as KEY|NAME|DATA (/ve: the default).
for program in Hitovia Partivia; do
    command="\"$windows_folder\\$program.exe\" \"%1\""
    icon="\"$windows_folder\\$program.exe\",0"
    cat <<VALUES
$classes\\.plt\\OpenWithProgids|$program.Track|
$classes\\.gpx\\OpenWithProgids|$program.Track|
$classes\\.kml\\OpenWithProgids|$program.Track|
$classes\\.kmz\\OpenWithProgids|$program.Track|
$classes\\.fit\\OpenWithProgids|$program.Track|
$classes\\.tcx\\OpenWithProgids|$program.Track|
$classes\\$program.Track|FriendlyTypeName|Track GPS
$classes\\$program.Track\\DefaultIcon|/ve|$icon
$classes\\$program.Track\\shell\\open\\command|/ve|$command
$classes\\Applications\\$program.exe|FriendlyAppName|$program
$classes\\Applications\\$program.exe\\DefaultIcon|/ve|$icon
$classes\\Applications\\$program.exe\\SupportedTypes|.plt|
$classes\\Applications\\$program.exe\\SupportedTypes|.gpx|
$classes\\Applications\\$program.exe\\SupportedTypes|.kml|
$classes\\Applications\\$program.exe\\SupportedTypes|.kmz|
$classes\\Applications\\$program.exe\\SupportedTypes|.fit|
$classes\\Applications\\$program.exe\\SupportedTypes|.tcx|
$classes\\Applications\\$program.exe\\shell\\open\\command|/ve|$command
VALUES
done >"$scratch/values"
version=$(basename "$installer" | sed -n 's/^Hitovia-Partivia-\(.*\)-instalador\.exe$/\1/p')
read -r home bugs < <(cmake -DFACTS=links -P cmake/Release.cmake)
cat >>"$scratch/values" <<VALUES
$classes\\.plt|/ve|OtroPrograma.Track
$apps\\HitoviaPartivia|DisplayName|Hitovia y Partivia
$apps\\HitoviaPartivia|DisplayVersion|$version
$apps\\HitoviaPartivia|Publisher|Los autores de Hitovia y Partivia
$apps\\HitoviaPartivia|DisplayIcon|"$windows_folder\\Hitovia.exe",0
$apps\\HitoviaPartivia|URLInfoAbout|$home
$apps\\HitoviaPartivia|HelpLink|$bugs
$apps\\HitoviaPartivia|UninstallString|"$windows_folder\\Desinstalar.exe"
$apps\\HitoviaPartivia|QuietUninstallString|"$windows_folder\\Desinstalar.exe" /S
VALUES
while IFS='|' read -r key name data; do
    found=$(value "$key" "$name") || fail "$key has no value $name"
    [ "$found" = "$data" ] || fail "$key: $name is '$found', not '$data'"
done <"$scratch/values"
for extension in gpx kml kmz fit tcx; do
    ! value "$classes\\.$extension" /ve >/dev/null || fail ".$extension got a default program"
done
size=$(value "$apps\\HitoviaPartivia" EstimatedSize)
[ $((size)) -ge $(( $(du -sk "$folder" | cut -f1) * 9 / 10 )) ] ||
    fail "the entry's size, $((size)) KiB, is not the installed files'"
for key in 'HKLM\Software\Classes\Hitovia.Track' 'HKLM\Software\Classes\Applications\Hitovia.exe' \
           'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\HitoviaPartivia'; do
    [ -z "$(query "$key")" ] || fail "the installer wrote $key"
done
echo "ok: \"Abrir con\" and \"Aplicaciones\" under HKEY_CURRENT_USER, and .plt still the other program's"

# --- "Abrir con" ---------------------------------------------------------------------
# A track of 400 points about 0.4 km apart, with fractions in every
# coordinate.
write_track() {
    {
        printf 'OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in Feet\r\nReserved 3\r\n'
        printf '0,2,255,Ida,0,0,2,8421376\r\n400\r\n'
        local i lat lon
        for ((i = 0; i < 400; i++)); do
            lat=$((4150000 + i * 271 + (i * i) % 97))
            lon=$((380000 + i * 353 - (i * 7) % 41))
            printf '%d.%06d,-%d.%06d,0,%d,45000.%07d,17-03-2023,10:00:00\r\n' \
                $((lat / 1000000)) $((lat % 1000000)) $((lon / 1000000)) $((lon % 1000000)) $((2100 + i)) "$i"
        done
    } >"$1"
}

# Starts the program with the track already given, generates, answers the
# box and leaves.
generate() {
    "$@" &
    pid=$!
    keys_to 'Waypoints$' Return
    keys_to '^Utilidad para insertar waypoints' Return   # "... ha sido generado."
    gone '^Utilidad para insertar waypoints'
    keys_to 'Waypoints$' Escape
    finish
}

mkdir "$scratch/linux" "$scratch/tracks"
write_track "$scratch/linux/ruta.plt"
cp "$scratch/linux/ruta.plt" "$scratch/tracks/ruta.plt"
generate "$linux" "$scratch/linux/ruta.plt"

command=$(value "$classes\\Hitovia.Track\\shell\\open\\command" /ve)
[[ $command =~ ^\"([^\"]+)\"\ \"%1\"$ ]] || fail "the command of \"Abrir con\" is '$command'"
generate wine "${BASH_REMATCH[1]}" "$(winepath -w "$scratch/tracks/ruta.plt" 2>/dev/null)"
cmp "$scratch/linux/ruta.wpt" "$scratch/tracks/ruta.wpt" || fail "Hitovia.exe wrote another ruta.wpt"
cmp -s "$scratch/linux/ruta.plt" "$scratch/tracks/ruta.plt" || fail "the track was changed"
echo "ok: the installed Hitovia.exe, started as \"Abrir con\" starts it, writes the Linux program's waypoint file"

# At the command prompt, the installed folder's `hitovia` and `partivia` are
# the console companions, which wait for the program and give its answer.
for program in Hitovia Partivia; do
    rc=0
    answer=$(wine cmd /c "$windows_folder\\${program,,}" --version 2>&1 | tr -d '\r') || rc=$?
    [ "$rc" = 0 ] && [ "$answer" = "$program $version" ] ||
        fail "the installed ${program,,} at the prompt: exit code $rc, answer '$answer'"
done
echo "ok: the installed hitovia and partivia answer at the command prompt"

# --- installing again ---------------------------------------------------------------
wine "$folder/Hitovia.exe" &
pid=$!
window 'Waypoints$' >/dev/null
rc=0
wine "$installer" /S || rc=$?
[ "$rc" -ne 0 ] || fail "installing over a running Hitovia.exe reported success"
keys_to 'Waypoints$' Escape
finish
echo "ok: installing while Hitovia.exe runs stops with $rc"

# Once in place, once into another folder, which /D= names: one entry, one
# copy of the programs, and "Abrir con" starts that copy.
one_entry() {
    local entries
    entries=$(query "$apps" /s | grep -c '^    DisplayName    REG_SZ    Hitovia y Partivia$' || true)
    [ "$entries" = 1 ] || fail "$entries entries in \"Aplicaciones\" after installing $1"
}
wine "$installer" /S || fail "installing again ended with $?"
one_entry again
echo "ok: installed again in place, one entry in \"Aplicaciones\""

# A folder without spaces: wine quotes an argument that has them, and the
# installer takes /D= only unquoted, as Windows' own command line gives it.
moved="C:\\users\\$user\\HitoviaPartivia"
wine "$installer" /S "/D=$moved" || fail "installing into $moved ended with $?"
one_entry "into $moved"
[ ! -e "$folder" ] || fail "the copy in $windows_folder is still there after installing into $moved"
cmp -s "$scratch/zip/Hitovia.exe" "$users/HitoviaPartivia/Hitovia.exe" || fail "no Hitovia.exe in $moved"
[ "$(value "$classes\\Hitovia.Track\\shell\\open\\command" /ve)" = "\"$moved\\Hitovia.exe\" \"%1\"" ] ||
    fail "\"Abrir con\" does not start the copy in $moved"
echo "ok: installed into $moved with /D=, the copy in $windows_folder gone, one entry in \"Aplicaciones\""

# --- the uninstall command ---------------------------------------------------------------
uninstall=$(value "$apps\\HitoviaPartivia" QuietUninstallString)
[[ $uninstall =~ ^\"([^\"]+)\"\ /S$ ]] || fail "the uninstall command is '$uninstall'"
wine "${BASH_REMATCH[1]}" /S || fail "the silent uninstall ended with $?"
# The uninstaller goes on from a copy of itself: everything ends first.
wineserver --wait
snapshot >"$scratch/after"
diff "$scratch/before" "$scratch/after" || fail "the uninstall left the registry or the user's folders otherwise than before"
[ -s "$scratch/tracks/ruta.wpt" ] && cmp -s "$scratch/linux/ruta.plt" "$scratch/tracks/ruta.plt" ||
    fail "the uninstall took the user's track or waypoint file"
echo "ok: uninstalled, leaving everything as before: .plt with the other program, the tracks and waypoints"
echo "installer test: $((SECONDS - started)) s"

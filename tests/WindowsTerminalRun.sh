#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Both programs from Windows' command prompt under Wine, typed as a user
# types them: `hitovia` and `partivia`, found on the PATH, which runs their
# console companions (hitovia.com before Hitovia.exe). The prompt waits for
# the run: its lines come before the next command's, and %ERRORLEVEL% is the
# program's (0, 1 and 2). The program expands `*.plt` itself, takes a quoted
# name with spaces and letters beyond any ANSI code page, and writes the
# same waypoint files, parts and reduced tracks as the Linux program from
# the same tracks, byte for byte. Last, the prompt itself in a console: the lines come before
# it returns, in the console's characters.
#
#   WindowsTerminalRun.sh WINDOWS_BIN LINUX_BIN
#
# WINDOWS_BIN holds Hitovia.exe, Partivia.exe and their companions,
# LINUX_BIN the Linux programs. WINEPREFIX is set (./dev sets it).
set -euo pipefail

windows_bin=$1
linux_bin=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/XdotoolSteps.sh"
for program in hitovia partivia; do
    [ -x "$linux_bin/$program" ] || fail "$linux_bin/$program is missing: build the Linux programs first"
done

# The programs in a folder of their own, on the PATH, as a user who adds the
# installed folder there has them.
programs="$work/Programas de rutas"
mkdir "$programs"
cp "$windows_bin/Hitovia.exe" "$windows_bin/Partivia.exe" "$windows_bin/hitovia.com" \
   "$windows_bin/partivia.com" "$programs/"
WINEPATH=$(winepath -w "$programs" 2>/dev/null)
export WINEPATH

# Each console program's subsystem, from its PE header: the prompt waits for
# a console program (3) and not for a windowed one (2), which opens no
# console of its own.
subsystem() {
    python3 -c '
import struct, sys
data = open(sys.argv[1], "rb").read()
pe = struct.unpack_from("<I", data, 0x3C)[0]
print(struct.unpack_from("<H", data, pe + 24 + 68)[0])' "$1"
}
for pair in "hitovia.com 3" "partivia.com 3" "Hitovia.exe 2" "Partivia.exe 2"; do
    read -r file expected <<<"$pair"
    [ "$(subsystem "$programs/$file")" = "$expected" ] || fail "$file: subsystem $(subsystem "$programs/$file"), not $expected"
done
echo "ok: the companions are console programs, the programs windowed"

# A track of 1,100 points about 0.4 km apart, with fractions in every
# coordinate; its name line says which one it is.
write_track() {
    {
        printf 'OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in Feet\r\nReserved 3\r\n'
        printf '0,2,255,%s,0,0,2,8421376\r\n1100\r\n' "$2"
        local i lat lon
        for ((i = 0; i < 1100; i++)); do
            lat=$((4150000 + i * 271 + (i * i) % 97 + $3))   # millionths of a degree
            lon=$((-380000 + i * 353 - (i * 7) % 41))
            printf '%d.%06d,%s%d.%06d,0,%d,45000.%07d,17-03-2023,10:00:00\r\n' \
                $((lat / 1000000)) $((lat % 1000000)) "$([ "$lon" -lt 0 ] && echo -)" \
                $((${lon#-} / 1000000)) $((${lon#-} % 1000000)) $((2100 + i % 300)) "$i"
        done
    } >"$1"
}

# Ł and ź are in no Windows ANSI or OEM code page: only the wide command
# line carries them.
odd='ruta de la montaña Łódź'
mkdir "$work/linux" "$work/windows"
write_track "$work/linux/ida.plt" Ida 0
write_track "$work/linux/Vuelta.PLT" Vuelta 5000
write_track "$work/linux/$odd.plt" Montaña 9000
printf 'no es un track\r\n' >"$work/linux/notas.txt"
cp "$work/linux/"* "$work/windows/"

# Runs the command prompt in the Windows folder with ARGUMENTS after
# `cmd /v:on /c`, each one word of the command line; `out`, `err` and
# `code` are then what it wrote and its exit code.
prompt() {
    code=0
    (cd "$work/windows" && wine cmd /v:on /c "$@" >"$work/out" 2>"$work/err") || code=$?
}

# FILE (out or err) has a line TEXT, whatever its line ends, or the test
# fails with WHAT.
#   has_line FILE TEXT WHAT
has_line() {
    tr -d '\r' <"$work/$1" | grep -qxF -- "$2" || fail "$3: no line '$2' in $1: $(cat "$work/$1")"
}

# The wildcard, expanded by the program in the order Windows lists the
# files, and the same waypoint files as the Linux program's from the same
# tracks; the level after the run is the program's.
prompt hitovia --cada 5 '*.plt' '&' echo 'nivel=!ERRORLEVEL!'
[ "$code" = 0 ] || fail "hitovia --cada 5 *.plt: exit code $code; $(cat "$work/err")"
(cd "$work/linux" && "$linux_bin/hitovia" --cada 5 ida.plt Vuelta.PLT "$odd.plt" >"$work/linux-out")
mapfile -t lines < <(tr -d '\r' <"$work/out")
expected=("$(sed -n 1p "$work/linux-out")" "$(sed -n 3p "$work/linux-out")" "$(sed -n 2p "$work/linux-out")"
          "3 tracks: 3 hechos, 0 sin hacer." "nivel=0")
[ "${lines[*]}" = "${expected[*]}" ] ||
    fail "hitovia --cada 5 *.plt wrote: $(cat "$work/out"); not, in this order: ${expected[*]}"
for file in ida.wpt Vuelta.wpt "$odd.wpt"; do
    cmp "$work/linux/$file" "$work/windows/$file" || fail "$file differs from the Linux program's"
done
echo "ok: hitovia --cada 5 *.plt: ${lines[0]}"

# A quoted name with spaces and letters of no code page, Partivia's parts
# of it, and the line of each run before the next command's.
prompt partivia --puntos 300 "$odd.plt" '&' echo FIN
[ "$code" = 0 ] || fail "partivia --puntos 300 \"$odd.plt\": exit code $code; $(cat "$work/err")"
(cd "$work/linux" && "$linux_bin/partivia" --puntos 300 "$odd.plt" >"$work/linux-out")
has_line out "$(cat "$work/linux-out")" "partivia with a quoted name"
[ "$(tr -d '\r' <"$work/out" | tail -n 1)" = FIN ] || fail "partivia's line came after FIN: $(cat "$work/out")"
for part in 1 2 3 4; do
    cmp "$work/linux/$part - $odd.plt" "$work/windows/$part - $odd.plt" ||
        fail "part $part of the quoted track differs from the Linux program's"
done
echo "ok: partivia --puntos 300 \"$odd.plt\", 4 parts, the line before the next command's"

# A track reduced, alone and then cut into parts, and a GPX reduced: the
# same files as the Linux program's, byte for byte, and the same lines.
gpsbabel -i ozi -f "$work/linux/ida.plt" -o gpx -F "$work/linux/ida.gpx"
cp "$work/linux/ida.gpx" "$work/windows/ida.gpx"
for command in "--reducir 250 ida.plt ida.gpx" "--reducir 500 --puntos 200 Vuelta.PLT"; do
    read -ra words <<<"$command"
    prompt partivia "${words[@]}"
    [ "$code" = 0 ] || fail "partivia $command: exit code $code; $(cat "$work/err")"
    (cd "$work/linux" && "$linux_bin/partivia" "${words[@]}" >"$work/linux-out")
    diff <(tr -d '\r' <"$work/out") "$work/linux-out" >/dev/null ||
        fail "partivia $command said: $(cat "$work/out"); not: $(cat "$work/linux-out")"
done
for file in "ida (250 puntos).plt" "ida (250 puntos).gpx" "1 - Vuelta.PLT" "3 - Vuelta.PLT"; do
    [ -s "$work/windows/$file" ] || fail "partivia --reducir wrote no '$file': $(ls "$work/windows")"
    cmp "$work/linux/$file" "$work/windows/$file" || fail "'$file' differs from the Linux program's"
done
echo "ok: partivia --reducir, alone and with --puntos, the same files as on Linux"

# Exit codes through the prompt: 1 for a kept waypoint file and for a
# pattern that names no file (said as given), 2 for a refused option.
prompt hitovia --cada 5 ida.plt '&' echo 'nivel=!ERRORLEVEL!'
[ "$code" = 1 ] || fail "hitovia on a kept waypoint file: exit code $code, not 1"
has_line err "ida.plt: 'ida.wpt' ya existe y se ha dejado como estaba; --sobrescribir lo sustituye." "a kept file"
has_line out "nivel=1" "a kept file"
prompt partivia --puntos 300 'nada*.plt' '&' echo 'nivel=!ERRORLEVEL!'
[ "$code" = 1 ] || fail "partivia on nada*.plt: exit code $code, not 1"
grep -q '^nada\*\.plt: ' "$work/err" || fail "nada*.plt was not reported as given: $(cat "$work/err")"
has_line out "nivel=1" "a pattern that names nothing"
prompt hitovia --cada 0 ida.plt '&' echo 'nivel=!ERRORLEVEL!'
[ "$code" = 2 ] || fail "hitovia --cada 0: exit code $code, not 2"
has_line out "nivel=2" "a refused distance"
grep -q '^hitovia: «0» no es una distancia válida para --cada' "$work/err" ||
    fail "hitovia --cada 0 said: $(cat "$work/err")"
prompt hitovia --cada 5 --sobrescribir ida.plt '&' echo 'nivel=!ERRORLEVEL!'
has_line out "nivel=0" "a replaced file"
echo "ok: %ERRORLEVEL% 1 for a kept file and a pattern that names nothing, 2 for a refused option, 0 when done"

# A companion whose program is not beside it says so, and fails.
mkdir "$work/solo"
cp "$windows_bin/hitovia.com" "$work/solo/"
code=0
wine "$work/solo/hitovia.com" --version >"$work/out" 2>"$work/err" || code=$?
[ "$code" = 1 ] || fail "hitovia.com without Hitovia.exe: exit code $code, not 1"
grep -q "^hitovia.com: no se ha podido iniciar '.*\\\\solo\\\\Hitovia.exe'" "$work/err" ||
    fail "hitovia.com without Hitovia.exe said: $(cat "$work/err")"
echo "ok: a companion without its program says so"

# The prompt in a console, which Wine makes for a terminal: the commands
# typed once it shows, all at once, as a user types ahead. The run's line,
# written to the console itself after its progress line, comes before the
# prompt that reads the next command (with Partivia.exe typed instead, the
# prompt comes first).
mkfifo "$work/keys"
(cd "$work/windows" && timeout 300 script -qec 'wine cmd /v:on' /dev/null <"$work/keys" >"$work/console" 2>&1) &
console=$!
exec 3>"$work/keys"
for _ in $(seq 1200); do
    grep -q '>' "$work/console" 2>/dev/null && break
    sleep 0.1
done
# Wine reads the keys one by one once the prompt waits for them.
sleep 1
printf 'partivia --puntos 500 Vuelta.PLT\recho FIN !ERRORLEVEL!\rexit\r' >&3
wait "$console" || true
exec 3>&-
sed -e 's/\x1b\][^\x07]*\x07//g' -e 's/\x1b\[[0-9;?]*[a-zA-Z]//g' "$work/console" | tr -d '\r' >"$work/console-lines"
# The line number of the first line of the console that holds TEXT, or 0.
console_line() {
    grep -nF -- "$1" "$work/console-lines" | head -n 1 | cut -d: -f1 | grep . || echo 0
}
done_line=$(console_line "Vuelta.PLT: 3 partes, de '1 - Vuelta.PLT' a '3 - Vuelta.PLT'.")
prompt_line=$(console_line ">echo FIN !ERRORLEVEL!")
level_line=$(console_line "FIN 0")
[ "$done_line" -gt 0 ] && [ "$done_line" -lt "$prompt_line" ] && [ "$prompt_line" -lt "$level_line" ] ||
    fail "in a console, partivia's line did not come before the prompt, or the level was not 0: $(cat "$work/console-lines")"
echo "ok: in a console, the run's line before the prompt returns"

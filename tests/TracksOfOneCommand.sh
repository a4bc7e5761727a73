#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The tracks of one command through the real programs: the results of an
# earlier run given beside their tracks are passed over and replaced as
# results, no other track given is ever written over, whatever the order of
# the tracks (each case runs in both orders and must leave the same files);
# what a failed track saved is not replaced by a later one; only a file is
# ever replaced; a report that cannot be written ends the run with exit 1.
#
#   TracksOfOneCommand.sh hitovia|partivia PROGRAM
set -euo pipefail

name=$1
program=$2
work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A .plt of N points (30 by default) 0.4 km apart along a meridian.
write_plt() {
    local points=${2:-30} i
    {
        printf 'OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in Feet\r\nReserved 3\r\n'
        printf '0,2,255,Ida,0,0,2,8421376\r\n%d\r\n' "$points"
        for ((i = 0; i < points; i++)); do
            printf '40.%04d,-3.700000,0,2100,45000.%07d,17-03-2023,10:00:00\r\n' $((i * 36)) "$i"
        done
    } >"$1"
}

# A GPX track of N points (40 by default).
write_gpx() {
    local points=${2:-40} i
    {
        printf '<?xml version="1.0" encoding="UTF-8"?>\n'
        printf '<gpx version="1.1" creator="prueba" xmlns="http://www.topografix.com/GPX/1/1">\n'
        printf '<trk><name>Ida</name><trkseg>\n'
        for ((i = 0; i < points; i++)); do
            printf '<trkpt lat="41.%04d" lon="2.100000"><ele>100</ele></trkpt>\n' $((i * 45))
        done
        printf '</trkseg></trk></gpx>\n'
    } >"$1"
}

# A KML of the same 40 points.
write_kml() {
    local i
    {
        printf '<?xml version="1.0" encoding="UTF-8"?>\n'
        printf '<kml xmlns="http://www.opengis.net/kml/2.2"><Document><Placemark><name>Ida</name><LineString><coordinates>\n'
        for ((i = 0; i < 40; i++)); do printf '2.100000,41.%04d,100\n' $((i * 45)); done
        printf '</coordinates></LineString></Placemark></Document></kml>\n'
    } >"$1"
}

# Every file under the current folder, with a digest of its bytes.
files_and_bytes() {
    find . -type f -printf '%P\n' | LC_ALL=C sort | while read -r file; do
        printf '%s %s\n' "$(md5sum <"$file" | cut -c1-32)" "$file"
    done
}

# Runs the program in a new folder made by `setup`, with the arguments
# in the order given and then with the tracks reversed, each with one
# thread and with eight: all exit with CODE, their output holds LINE,
# both orders leave the same files, and both thread counts the same files
# and the same lines.
#   both_orders NAME SETUP CODE LINE OPTION... -- TRACK...
both_orders() {
    local case=$1 setup=$2 code=$3 line=$4
    shift 4
    local options=() tracks=()
    while [ "$1" != -- ]; do options+=("$1"); shift; done
    shift
    tracks=("$@")
    local reversed=() i
    for ((i = ${#tracks[@]} - 1; i >= 0; i--)); do reversed+=("${tracks[i]}"); done
    local order threads
    for order in given reversed; do
        for threads in 1 8; do
            local run=$order-$threads
            rm -rf "${work:?}/$run" && mkdir "$work/$run" && cd "$work/$run"
            "$setup"
            local rc=0
            if [ $order = given ]; then
                HITOVIA_PARTIVIA_THREADS=$threads "$program" "${options[@]}" -- "${tracks[@]}" \
                    >"$work/$run.out" 2>"$work/$run.err" || rc=$?
            else
                HITOVIA_PARTIVIA_THREADS=$threads "$program" "${options[@]}" -- "${reversed[@]}" \
                    >"$work/$run.out" 2>"$work/$run.err" || rc=$?
            fi
            [ "$rc" = "$code" ] ||
                fail "$case ($run): exit code $rc, not $code: $(cat "$work/$run.out" "$work/$run.err")"
            grep -hqxF -- "$line" "$work/$run.out" "$work/$run.err" ||
                fail "$case ($run): no line '$line' in: $(cat "$work/$run.out" "$work/$run.err")"
            files_and_bytes >"$work/$run.files"
            cd "$work"
        done
        cmp -s "$work/$order-1.out" "$work/$order-8.out" && cmp -s "$work/$order-1.err" "$work/$order-8.err" ||
            fail "$case ($order): eight threads said other lines than one"
        cmp -s "$work/$order-1.files" "$work/$order-8.files" || fail "$case ($order): eight threads left other files"
    done
    diff "$work/given-1.files" "$work/reversed-1.files" >/dev/null ||
        fail "$case: the two orders left other files: $(diff "$work/given-1.files" "$work/reversed-1.files")"
    echo "ok: $case"
}

# The setups, each in the folder it is called in.
plt_and_old_part() { write_plt ruta.plt; write_plt "1 - ruta.plt" 12; }
plt_divided_before() { write_plt ruta.plt; "$program" --puntos 10 ruta.plt >/dev/null; }
gpx_and_track_named_as_result() { write_gpx a.gpx; write_gpx "a - Waypoints.gpx" 40; }
gpx_in_folders() { mkdir A B; write_gpx A/a.gpx; write_gpx "B/a - Waypoints.gpx" 40; }
gpx_run_before() { write_gpx a.gpx; write_gpx b.gpx 30; "$program" --cada 1 a.gpx b.gpx >/dev/null; }
plt_run_before() { write_plt uno.plt; "$program" --cada 1 uno.plt >/dev/null; }
gpx_and_kml() { write_gpx a.gpx; write_kml a.kml; }

if [ "$name" = partivia ]; then
    both_orders "a part of a track given beside it is passed over and replaced" plt_and_old_part 0 \
        "1 - ruta.plt: se pasa por alto: es una parte de 'ruta.plt', que también se ha indicado en esta orden." \
        --puntos 5 -- ruta.plt "1 - ruta.plt"
    [ "$(sed -n 6p "$work/reversed-8/1 - ruta.plt")" = $'5\r' ] || fail "the old part was not replaced by the new one"
    [ ! -e "$work/reversed-8/1 - 1 - ruta.plt" ] || fail "an old part was divided as a track"
    plt_reduced_before() { write_plt ruta.plt; "$program" --reducir 5 ruta.plt >/dev/null; }
    both_orders "a reduced track of a track given beside it is passed over" plt_reduced_before 0 \
        "ruta (5 puntos).plt: se pasa por alto: es el track reducido de 'ruta.plt', que también se ha indicado en esta orden." \
        --reducir 5 -- ruta.plt "ruta (5 puntos).plt"
    both_orders "the same command run again divides the track alone" plt_divided_before 0 \
        "4 tracks: 1 hecho, 0 sin hacer, 3 pasados por alto." \
        --puntos 10 -- "1 - ruta.plt" "2 - ruta.plt" "3 - ruta.plt" ruta.plt
    # A division that fails half-way (an old part made read-only): the parts
    # it saved are not replaced by a later track of the same part names.
    both_failed() {
        write_gpx a.gpx 40
        write_kml a.kml
        printf 'vieja\r\n' >"4 - a.gpx"
        chmod a-w "4 - a.gpx"
    }
    mkdir "$work/half" && cd "$work/half" && both_failed
    rc=0
    "$program" --puntos 10 a.gpx a.kml >"$work/out" 2>"$work/err" || rc=$?
    [ "$rc" = 1 ] || fail "a failed division: exit code $rc"
    grep -qF "a.kml: No se ha dividido el track: '1 - a.gpx' es un fichero que ha escrito otro track de esta misma orden" \
        "$work/err" || fail "a failed division's parts were not kept from the next track: $(cat "$work/err")"
    grep -q '41.0000' "1 - a.gpx" || fail "a failed division's first part was replaced"
    cd "$work"
    echo "ok: what a failed division saved is not replaced by a later track"
    # A track without points is a track not done, as a GPX without points is.
    mkdir "$work/empty" && cd "$work/empty"
    printf 'OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in Feet\r\nReserved 3\r\n0,2,255,Ida,0,0,2,8421376\r\n0\r\n' >vacio.plt
    rc=0
    "$program" --puntos 10 vacio.plt >"$work/out" 2>"$work/err" || rc=$?
    [ "$rc" = 1 ] || fail "a .plt without points: exit code $rc"
    grep -qxF "vacio.plt: El fichero indicado no es un track correcto: no tiene puntos." "$work/err" ||
        fail "a .plt without points: $(cat "$work/out" "$work/err")"
    cd "$work"
    echo "ok: a .plt without points is not done"
    special_case() { write_plt ruta.plt; mkfifo "2 - ruta.plt"; }
    mkdir "$work/special" && cd "$work/special" && special_case
    rc=0
    "$program" --puntos 10 ruta.plt >"$work/out" 2>"$work/err" || rc=$?
    [ "$rc" = 1 ] || fail "a FIFO at a part's name: exit code $rc"
    grep -qxF "ruta.plt: No se ha podido guardar el fichero '2 - ruta.plt': con ese nombre hay un dispositivo o una tubería, no un fichero." \
        "$work/err" || fail "a FIFO at a part's name: $(cat "$work/err")"
    [ -p "2 - ruta.plt" ] || fail "a FIFO at a part's name was replaced"
    if [ "$(id -u)" = 0 ]; then
        # As root, a link to a device would replace the device.
        rm "2 - ruta.plt"
        ln -s /dev/null "2 - ruta.plt"
        "$program" --puntos 10 ruta.plt >/dev/null 2>&1 || true
        [ -c /dev/null ] || fail "a link to /dev/null named as a part replaced /dev/null"
    fi
    cd "$work"
    echo "ok: only a file is ever replaced by a part"
    # A part that is a link into a second name of the track's own folder.
    mkdir -p "$work/bind/d" "$work/bind/alias"
    write_plt "$work/bind/d/a.plt"
    ln -s ../alias/a.plt "$work/bind/d/1 - a.plt"
    if mount --bind "$work/bind/d" "$work/bind/alias" 2>/dev/null; then
        rc=0
        "$program" --puntos 5 "$work/bind/d/a.plt" >"$work/out" 2>"$work/err" || rc=$?
        umount "$work/bind/alias"
        [ "$rc" = 1 ] && grep -qF "es un enlace al propio track" "$work/err" ||
            fail "a part linked through a bind mount: $rc $(cat "$work/out" "$work/err")"
        [ "$(wc -l <"$work/bind/d/a.plt")" = 36 ] || fail "a part linked through a bind mount replaced its track"
        echo "ok: a part linked into a second name of the track's folder"
    else
        echo "skipped: a bind mount (not root, or no mounts here)"
    fi
    choice=(--puntos 10)
else
    both_orders "a real track named as another's waypoint file is never written over" gpx_and_track_named_as_result 1 \
        "a.gpx: No se ha generado el fichero de Waypoints: 'a - Waypoints.gpx' sustituiría al track 'a - Waypoints.gpx', que también se ha indicado en esta orden." \
        --cada 1 --sobrescribir -- a.gpx "a - Waypoints.gpx"
    grep -c '<trkpt' "$work/reversed-8/a - Waypoints.gpx" | grep -qx 40 || fail "the track named as a waypoint file lost its points"
    both_orders "likewise in the folder of --carpeta" gpx_in_folders 1 \
        "A/a.gpx: No se ha generado el fichero de Waypoints: 'B/a - Waypoints.gpx' sustituiría al track 'B/a - Waypoints.gpx', que también se ha indicado en esta orden." \
        --cada 1 --sobrescribir --carpeta B -- A/a.gpx "B/a - Waypoints.gpx"
    both_orders "the same command run again passes over its waypoint files" gpx_run_before 0 \
        "a - Waypoints.gpx: se pasa por alto: es el fichero de waypoints de 'a.gpx', que también se ha indicado en esta orden." \
        --cada 1 --sobrescribir -- "a - Waypoints.gpx" a.gpx "b - Waypoints.gpx" b.gpx
    both_orders "and a .wpt beside its .plt" plt_run_before 1 \
        "uno.wpt: se pasa por alto: es el fichero de waypoints de 'uno.plt', que también se ha indicado en esta orden." \
        --cada 1 -- uno.plt uno.wpt
    # A folder named as the waypoint file is no file to replace.
    mkdir "$work/folder" && cd "$work/folder" && write_plt uno.plt && mkdir uno.wpt
    rc=0
    "$program" --cada 1 --sobrescribir uno.plt >"$work/out" 2>"$work/err" || rc=$?
    [ "$rc" = 1 ] || fail "a folder named as the waypoint file: exit code $rc"
    grep -qxF "uno.plt: No se ha podido guardar el fichero de Waypoints 'uno.wpt': ya existe una carpeta con ese nombre." \
        "$work/err" || fail "a folder named as the waypoint file: $(cat "$work/err")"
    cd "$work"
    echo "ok: a folder named as the waypoint file is said as such"
    choice=(--cada 1 --sobrescribir)
fi

# A folder that is a file, and a value that looks like a placeholder.
mkdir -p "$work/usage" && cd "$work/usage" && write_plt uno.plt
rc=0
"$program" "${choice[@]}" --carpeta uno.plt uno.plt >/dev/null 2>"$work/err" || rc=$?
[ "$rc" = 2 ] && grep -qxF "$name: 'uno.plt' no es una carpeta." "$work/err" ||
    fail "--carpeta of a file: $rc $(cat "$work/err")"
rc=0
"$program" "${choice[0]}" %1 uno.plt >/dev/null 2>"$work/err" || rc=$?
[ "$rc" = 2 ] && grep -qF "«%1» no es" "$work/err" && ! grep -qF "%2" "$work/err" && ! grep -qF "%3" "$work/err" ||
    fail "${choice[0]} %1: $(cat "$work/err")"
echo "ok: usage refusals say what was given"

# Many tracks, some refused, some earlier results, some whose results meet:
# the same lines and files with one thread and with eight.
many_tracks() {
    local i
    mkdir a b
    for i in $(seq 1 30); do write_plt "t$i.plt" $((10 + i)); done
    for i in 3 7 11; do printf 'no es un track\r\n' >"t$i.plt"; done
    write_gpx a/ruta.gpx
    write_gpx b/ruta.gpx 20
    write_kml ruta.kml
}
for threads in 1 8; do
    rm -rf "$work/many-$threads" && mkdir "$work/many-$threads" && cd "$work/many-$threads"
    many_tracks
    HITOVIA_PARTIVIA_THREADS=$threads "$program" "${choice[@]}" t*.plt a/ruta.gpx ruta.kml b/ruta.gpx \
        >"$work/many-$threads.out" 2>"$work/many-$threads.err" || true
    HITOVIA_PARTIVIA_THREADS=$threads "$program" "${choice[@]}" --carpeta a ./*.plt a/* b/* ruta.kml \
        >>"$work/many-$threads.out" 2>>"$work/many-$threads.err" || true
    files_and_bytes >"$work/many-$threads.files"
    cd "$work"
done
for what in out err files; do
    cmp -s "$work/many-1.$what" "$work/many-8.$what" ||
        fail "many tracks: eight threads gave other $what: $(diff "$work/many-1.$what" "$work/many-8.$what" | head)"
done
grep -q "sin hacer" "$work/many-1.out" || fail "many tracks: no totals"
echo "ok: many tracks, one thread or eight"

# Names that are not UTF-8 (Latin-1 bytes, as old cards and archives hold
# them), of tracks and of folders, the working one too: the tracks are read
# and their results take the same bytes; an earlier result so named is still
# told from a track. The lines show each byte that is not UTF-8 as U+FFFD.
latin=$(printf 'lat\351') shown=$'lat\xef\xbf\xbd'
latin_names() {
    mkdir "carpeta $latin" "otra $latin"
    write_plt "$latin.plt"
    write_plt "carpeta $latin/$latin.plt"
    if [ "$name" = partivia ]; then "$program" --puntos 10 "$latin.plt" >/dev/null; fi
}
if [ "$name" = partivia ]; then
    both_orders "names that are not UTF-8" latin_names 0 \
        "1 - $shown.plt: se pasa por alto: es una parte de '$shown.plt', que también se ha indicado en esta orden." \
        --puntos 10 -- "$latin.plt" "1 - $latin.plt" "carpeta $latin/$latin.plt"
    results=("3 - $latin.plt" "carpeta $latin/3 - $latin.plt")
else
    both_orders "names that are not UTF-8" latin_names 0 "$shown.plt: 12 waypoints en '$shown.wpt'." \
        --cada 1 -- "$latin.plt" "carpeta $latin/$latin.plt"
    results=("$latin.wpt" "carpeta $latin/$latin.wpt")
fi
for result in "${results[@]}"; do
    [ -f "$work/given-1/$result" ] || fail "names that are not UTF-8: no '$result' in: $(ls -R "$work/given-1")"
done
cd "$work/given-1/carpeta $latin"
"$program" "${choice[@]}" --carpeta "../otra $latin" "$latin.plt" >"$work/out" 2>"$work/err" ||
    fail "a working folder named in Latin-1: $(cat "$work/out" "$work/err")"
[ -f "../otra $latin/${results[0]}" ] || fail "a working folder named in Latin-1: $(ls "../otra $latin")"
cd "$work"
echo "ok: in a working folder and --carpeta so named too"

# A report that cannot be written ends the run, with exit code 1 and the
# reason on standard error, and leaves no temporary file.
mkdir -p "$work/report" && cd "$work/report"
for i in $(seq 1 40); do write_plt "t$i.plt"; done
for target in full closed pipe; do
    rm -rf out && mkdir out
    rc=0
    case $target in
        full) "$program" "${choice[@]}" --carpeta out t*.plt >/dev/full 2>"$work/err" || rc=$? ;;
        closed) "$program" "${choice[@]}" --carpeta out t*.plt >&- 2>"$work/err" || rc=$? ;;
        pipe)
            python3 -c '
import os, subprocess, sys
reader, writer = os.pipe()
os.close(reader)
sys.exit(subprocess.run(sys.argv[1:], stdout=writer, restore_signals=True).returncode)
' "$program" "${choice[@]}" --carpeta out t*.plt 2>"$work/err" || rc=$?
            ;;
    esac
    [ "$rc" = 1 ] || fail "a report to $target: exit code $rc, not 1: $(cat "$work/err")"
    grep -qF "$name: no se ha podido escribir en la salida estándar:" "$work/err" ||
        fail "a report to $target: not said: $(cat "$work/err")"
    ! ls -A out | grep -q '^~hp' || fail "a report to $target left temporary files: $(ls -A out)"
done
cd "$work"
echo "ok: a report that cannot be written ends the run"

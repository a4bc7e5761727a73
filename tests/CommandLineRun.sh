#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A real program's command line, case by case: --version and --help answered
# on standard output and an unknown option refused on standard error with
# exit code 2, all with no display to open a window on; an answer that
# cannot be written (a full disk) said on standard error with exit code 1;
# the help piped into another program in the encoding that program shows
# (a Windows program's: its console's code page); and, with --window,
# a track given plainly or after "--" opens Hitovia's window with that track
# in it, which shows in the waypoint file that Generar writes next to it.
#
#   CommandLineRun.sh [--window] NAME VERSION COMMAND...
#
# COMMAND runs the program ("wine Hitovia.exe" for the Windows one). The
# window cases run on a virtual screen (VirtualScreen.sh; CTest does).
set -euo pipefail

window_cases=no
if [ "$1" = --window ]; then
    window_cases=yes
    shift
fi
name=$1
version=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null || true' EXIT
. "$(dirname "$0")/XdotoolSteps.sh"
command_name=$(basename "${@: -1}")

# ARGUMENTS | EXIT CODE | STANDARD OUTPUT (a line it holds) | STANDARD ERROR (likewise)
cases=(
    "--version|0|$name $version|"
    "--help|0|Uso: $command_name [--] [TRACK]|"
    "--help --bogus|0|  --version  muestra la versión del programa y termina|"
    "--bogus|2||$command_name: opción desconocida: «--bogus»."
    "-x ruta.plt|2||$command_name: opción desconocida: «-x»."
)
for entry in "${cases[@]}"; do
    IFS='|' read -r arguments code out err <<<"$entry"
    rc=0
    # No display: a program that made a window here would fail.
    (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb \
        "$@" $arguments >"$work/out" 2>"$work/err") || rc=$?
    [ "$rc" = "$code" ] || fail "$arguments: exit code $rc, not $code; stderr: $(cat "$work/err")"
    if [ -n "$out" ]; then
        grep -qxF -- "$out" "$work/out" || fail "$arguments: no line '$out' in: $(cat "$work/out")"
    else
        [ ! -s "$work/out" ] || fail "$arguments: wrote on standard output: $(cat "$work/out")"
    fi
    if [ -n "$err" ]; then
        grep -qxF -- "$err" "$work/err" || fail "$arguments: no line '$err' in: $(cat "$work/err")"
    fi
    echo "ok: $arguments"
done

# A window asked for where no screen can be had (no display, or one that
# is not there): refused in Spanish, with the way to run tracks without a
# window, exit code 1, and none of Qt's English.
if [ "${command_name%.exe}" = "$command_name" ]; then
    case $name in
        Hitovia) choice_option=--cada ;;
        *) choice_option=--puntos ;;
    esac
    no_window="$command_name: no se puede abrir la ventana: no hay ninguna pantalla a la que conectarse."
    without="Con $choice_option, el programa trata los tracks sin ventana; use «$command_name --help» para ver las opciones."
    for setting in "-u QT_QPA_PLATFORM" "QT_QPA_PLATFORM=xcb" "-u QT_QPA_PLATFORM DISPLAY=:65000"; do
        for arguments in "ruta.plt" ""; do
            rc=0
            # shellcheck disable=SC2086
            (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY $setting "$@" $arguments >"$work/out" 2>"$work/err") || rc=$?
            [ "$rc" = 1 ] || fail "no screen ($setting) '$arguments': exit code $rc, not 1; stderr: $(cat "$work/err")"
            [ "$(cat "$work/err")" = "$(printf '%s\n%s' "$no_window" "$without")" ] ||
                fail "no screen ($setting) '$arguments': not the refusal alone on standard error: $(cat "$work/err")"
            [ ! -s "$work/out" ] || fail "no screen ($setting) '$arguments': wrote on standard output: $(cat "$work/out")"
        done
        echo "ok: no screen ($setting)"
    done
fi

# Runs the program with no display, as above.
run_plain() {
    (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$@")
}

rc=0
run_plain "$@" --version >/dev/full 2>"$work/err" || rc=$?
[ "$rc" = 1 ] || fail "--version >/dev/full: exit code $rc, not 1"
full="$command_name: no se ha podido escribir en la salida estándar: no queda espacio en el disco."
grep -qxF -- "$full" "$work/err" || fail "--version >/dev/full: no line '$full' in: $(cat "$work/err")"
echo "ok: --version >/dev/full"

# A closed standard output, and a pipe whose reader has left, said in words.
if [ "${command_name%.exe}" = "$command_name" ]; then
    rc=0
    run_plain "$@" --version >&- 2>"$work/err" || rc=$?
    [ "$rc" = 1 ] || fail "--version >&-: exit code $rc, not 1"
    closed="$command_name: no se ha podido escribir en la salida estándar: está cerrada."
    grep -qxF -- "$closed" "$work/err" || fail "--version >&-: no line '$closed' in: $(cat "$work/err")"
    echo "ok: --version >&-"
    # Whether SIGPIPE is left at its default (restored, as a shell starts
    # a program) or ignored (as some shells and launchers leave it), the
    # write fails instead of ending the program. The pipe's reader is gone
    # before the program starts: a reader that leaves on its own (`| true`)
    # can still be there when a quick program writes, on a loaded machine.
    for restored in True False; do
        rc=0
        run_plain python3 -c '
import os, subprocess, sys
reader, writer = os.pipe()
os.close(reader)
returncode = subprocess.run(sys.argv[2:], stdout=writer, restore_signals=sys.argv[1] == "True").returncode
sys.exit(returncode if returncode >= 0 else 128 - returncode)
' "$restored" "$@" --help 2>"$work/err" || rc=$?
        [ "$rc" = 1 ] || fail "--help | true (SIGPIPE restored: $restored): exit code $rc, not 1"
        gone="$command_name: no se ha podido escribir en la salida estándar: el programa que la leía la ha cerrado."
        grep -qxF -- "$gone" "$work/err" ||
            fail "--help | true (SIGPIPE restored: $restored): no line '$gone' in: $(cat "$work/err")"
    done
    echo "ok: --help | true"

    # Past a limit of the file size (ulimit -f, in blocks of 1024 bytes) the
    # write fails with its reason instead of SIGXFSZ ending the program.
    rc=0
    run_plain bash -c 'ulimit -f 1 && exec "$@" --help >"$0"' "$work/help" "$@" 2>"$work/err" || rc=$?
    [ "$rc" = 1 ] || fail "--help past ulimit -f: exit code $rc, not 1"
    limit="$command_name: no se ha podido escribir en la salida estándar: el fichero supera el tamaño máximo que el sistema permite escribir a este programa (ulimit -f)."
    grep -qxF -- "$limit" "$work/err" || fail "--help past ulimit -f: no line '$limit' in: $(cat "$work/err")"
    echo "ok: --help past ulimit -f"
fi

# Wine takes a Spanish Windows from LANG: its consoles use code page 850.
case $command_name in
    *.exe) reader_encoding=CP850 ;;
    *) reader_encoding=UTF-8 ;;
esac
LANG=es_ES.UTF-8 run_plain "$@" --help | iconv -f "$reader_encoding" -t UTF-8 >"$work/piped" ||
    fail "--help | ...: not $reader_encoding"
for line in "  --version  muestra la versión del programa y termina" \
            "  --         lo que sigue es el track, incluso si su nombre empieza por «-»"; do
    grep -qxF -- "$line" "$work/piped" || fail "--help | ...: no line '$line' in: $(cat "$work/piped")"
done
echo "ok: --help | ... in $reader_encoding"

# A track of 30 points 0.4 km apart along a meridian.
write_track() {
    {
        printf 'OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in Feet\r\nReserved 3\r\n'
        printf '0,2,255,Ida,0,0,2,8421376\r\n30\r\n'
        local i
        for ((i = 0; i < 30; i++)); do
            printf '40.%04d,-3.700000,0,2100,45000.%07d,17-03-2023,10:00:00\r\n' $((i * 36)) "$i"
        done
    } >"$1"
}

# Runs of many tracks without a window, with no display: each command line
# with its exit code, a line its standard output holds, and one its
# standard error holds. Linux programs only: the Windows programs run their
# tracks from the command prompt through their console companions, which
# WindowsTerminalRun.sh tests.
if [ "${command_name%.exe}" = "$command_name" ]; then
    mkdir -p "$work/batch/a" "$work/batch/b" "$work/batch/out"
    cd "$work/batch"
    write_track uno.plt
    write_track "dos ñ.plt"
    write_track a/ruta.plt
    write_track b/ruta.plt
    printf 'no es un track\r\n' >mala.plt
    if [ "$name" = Hitovia ]; then
        choice=(--cada 50 --sobrescribir)
        large=(--cada 0,5)  # a waypoint file of more than 1024 bytes
        made=uno.wpt
        batch_cases=(
            "--cada 1 uno.plt mala.plt dos ñ.plt|1|dos ñ.plt: 12 waypoints en 'dos ñ.wpt'.|mala.plt: El fichero indicado no es un track correcto."
            "--cada 1 uno.plt|1||uno.plt: 'uno.wpt' ya existe y se ha dejado como estaba; --sobrescribir lo sustituye."
            "--cada 0,5 --sobrescribir uno.plt|0|uno.plt: 24 waypoints en 'uno.wpt'.|"
            "--cada 2 --carpeta out a/ruta.plt b/ruta.plt|1|a/ruta.plt: 6 waypoints en 'out/ruta.wpt'.|b/ruta.plt: No se ha generado el fichero de Waypoints: 'out/ruta.wpt' es el fichero que ha escrito otro track de esta misma orden, y guardarlo lo sustituiría."
            "--cada 0 uno.plt|2||hitovia: «0» no es una distancia válida para --cada: ha de ser un número de kilómetros mayor que 0 y no mayor que 1000, como 0,5, 2 o 12,5."
            "--cada 1001 uno.plt|2||"
            "--cada dos uno.plt|2||"
            "--cada 1 --carpeta nada uno.plt|2||hitovia: la carpeta 'nada' no existe."
            "uno.plt dos.plt|2||hitovia: la ventana abre un solo track; para tratar varios a la vez, indique --cada."
            "--cada 1 --bogus uno.plt|2||hitovia: opción desconocida: «--bogus»."
        )
    else
        choice=(--puntos 50)
        large=(--puntos 30)  # a part of more than 1024 bytes
        made="1 - uno.plt"
        batch_cases=(
            "--puntos 10 uno.plt mala.plt dos ñ.plt|1|dos ñ.plt: 3 partes, de '1 - dos ñ.plt' a '3 - dos ñ.plt'.|mala.plt: El fichero indicado no es un track correcto."
            "--puntos 30 uno.plt|0|uno.plt: 1 parte, '1 - uno.plt'.|"
            "--puntos 1000000 --carpeta out a/ruta.plt b/ruta.plt|1|a/ruta.plt: 1 parte, 'out/1 - ruta.plt'.|b/ruta.plt: No se ha dividido el track: 'out/1 - ruta.plt' es un fichero que ha escrito otro track de esta misma orden, y la parte 1 lo sustituiría. No se ha escrito ninguna parte."
            "--puntos 1 uno.plt|2||partivia: «1» no es un número de puntos válido para --puntos: ha de ser un número entero de 2 a 1000000."
            "--puntos 0 uno.plt|2||"
            "--puntos diez uno.plt|2||"
            "--puntos 1000001 uno.plt|2||"
            "--puntos 10 --carpeta nada uno.plt|2||partivia: la carpeta 'nada' no existe."
            "--puntos 10 --sobrescribir uno.plt|2||partivia: opción desconocida: «--sobrescribir»."
            "--reducir 2 uno.plt mala.plt|1|uno.plt: de 30 a 2 puntos, a lo sumo a 0 m del original, 'uno (2 puntos).plt'.|mala.plt: El fichero indicado no es un track correcto."
            "--reducir 30 dos ñ.plt|0|dos ñ.plt: ya tiene 30 puntos, no más de 30: se copia sin cambios, 'dos ñ (30 puntos).plt'.|"
            "--reducir 2 --puntos 2 --carpeta out a/ruta.plt b/ruta.plt|1|a/ruta.plt: de 30 a 2 puntos, a lo sumo a 0 m del original; 1 parte, 'out/1 - ruta.plt'.|b/ruta.plt: No se ha dividido el track: 'out/1 - ruta.plt' es un fichero que ha escrito otro track de esta misma orden, y la parte 1 lo sustituiría. No se ha escrito ninguna parte."
            "--reducir 2 --carpeta out a/ruta.plt b/ruta.plt|1|a/ruta.plt: de 30 a 2 puntos, a lo sumo a 0 m del original, 'out/ruta (2 puntos).plt'.|b/ruta.plt: No se ha reducido el track: 'out/ruta (2 puntos).plt' es un fichero que ha escrito otro track de esta misma orden, y el track reducido lo sustituiría."
            "--reducir 1 uno.plt|2||partivia: «1» no es un número de puntos válido para --reducir: ha de ser un número entero de 2 a 1000000."
            "--reducir 1000001 uno.plt|2||"
            "--reducir 500 --puntos 1 uno.plt|2||partivia: «1» no es un número de puntos válido para --puntos: ha de ser un número entero de 2 a 1000000."
        )
    fi
    for entry in "${batch_cases[@]}"; do
        IFS='|' read -r arguments code out err <<<"$entry"
        # The arguments split at spaces, but "dos ñ.plt" stays one track.
        read -r -a argv <<<"${arguments//dos ñ.plt/dos_ñ.plt}"
        argv=("${argv[@]//dos_ñ.plt/dos ñ.plt}")
        rc=0
        env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$@" "${argv[@]}" >"$work/out" 2>"$work/err" || rc=$?
        [ "$rc" = "$code" ] || fail "$arguments: exit code $rc, not $code; stderr: $(cat "$work/err")"
        if [ -n "$out" ]; then
            grep -qxF -- "$out" "$work/out" || fail "$arguments: no line '$out' in: $(cat "$work/out")"
        fi
        if [ -n "$err" ]; then
            grep -qxF -- "$err" "$work/err" || fail "$arguments: no line '$err' in: $(cat "$work/err")"
        fi
        if [ "$code" = 2 ]; then
            [ ! -s "$work/out" ] || fail "$arguments: a refused command line wrote: $(cat "$work/out")"
        fi
        echo "ok: $arguments"
    done

    # What needs no window loads no window system: neither QtGui nor
    # QtWidgets (the window is a module of its own, loaded when it opens).
    for arguments in "--version" "--help" "--bogus" "${choice[*]} uno.plt"; do
        # shellcheck disable=SC2086
        LD_DEBUG=libs env -u DISPLAY "$@" $arguments >/dev/null 2>"$work/loaded" || true
        if grep -E 'calling init: .*libQt6(Gui|Widgets)' "$work/loaded" >/dev/null; then
            fail "$arguments loaded a window system: $(grep -oE '[^ /]*libQt6(Gui|Widgets)[^ ]*' "$work/loaded" | sort -u)"
        fi
        grep -E 'calling init: .*libQt6Core' "$work/loaded" >/dev/null ||
            fail "$arguments: LD_DEBUG showed no library loaded, so the check above proves nothing"
    done
    echo "ok: the command line loads no window system"

    # A program whose window module is missing says so, and opens nothing.
    mkdir "$work/alone"
    cp "${@: -1}" "$work/alone/"
    rc=0
    env -u DISPLAY "$work/alone/$command_name" uno.plt >/dev/null 2>"$work/err" || rc=$?
    [ "$rc" = 1 ] || fail "no window module: exit code $rc, not 1"
    grep -qE "^$command_name: no se puede abrir la ventana: falta el fichero '.*/$command_name-ventana\.so', que se instala con el programa\.$" \
        "$work/err" || fail "no window module: $(cat "$work/err")"
    "$work/alone/$command_name" --version | grep -qxF "$name $version" ||
        fail "no window module: --version"
    echo "ok: a missing window module is said"

    if [ "$name" = Hitovia ]; then
        # A result that cannot be saved (a read-only waypoint file) fails its
        # track alone: the tracks on either side, saved with it, are done.
        write_track fija.plt
        printf 'old\r\n' >fija.wpt
        chmod a-w fija.wpt
        rm -f "dos ñ.wpt"
        rc=0
        env -u DISPLAY "$@" --cada 2 --sobrescribir uno.plt fija.plt "dos ñ.plt" >"$work/out" 2>"$work/err" || rc=$?
        [ "$rc" = 1 ] || fail "a read-only result: exit code $rc, not 1"
        grep -qxF "fija.plt: No se ha podido guardar el fichero de Waypoints 'fija.wpt': el fichero es de solo lectura." \
            "$work/err" || fail "a read-only result: $(cat "$work/err")"
        [ "$(cut -d: -f1 "$work/out")" = "$(printf 'uno.plt\ndos ñ.plt\n3 tracks')" ] ||
            fail "a read-only result: not the tracks on either side, in order: $(cat "$work/out")"
        [ "$(cat fija.wpt)" = "$(printf 'old\r')" ] || fail "a read-only result was replaced"
        [ -s "dos ñ.wpt" ] || fail "a read-only result: the track after it was not done"
        echo "ok: a result that cannot be saved fails its track alone"

        # Stop signals while a later group of results waits for the disk
        # (its syncs held by strace). Started as a terminal's shell starts a
        # program, with every signal at its default: the groups reported
        # before the signal are saved whole, no temporary file is left, and
        # the program ends by that signal (exit status 128 + its number).
        # Started as a shell starts a background job, with SIGINT and SIGQUIT
        # ignored: those stay ignored.
        mkdir -p many
        for ((i = 1; i <= 300; i++)); do cp uno.plt "many/$(printf 't%03d' "$i").plt"; done
        mkdir -p stopped
        "$@" --cada 1 --carpeta stopped many/t001.plt >/dev/null
        mv stopped/t001.wpt reference.wpt
        # IGNORED COMMAND...: runs the command with the signals named in
        # IGNORED ignored and every other at its default, in the background,
        # its syncs held from the second group on; waits for its first group.
        start_held_run() {
            local ignored=$1
            shift
            rm -rf stopped
            mkdir stopped
            # Emptied here: the job's own redirection may come after the
            # first look below, which would then see the last run's lines.
            : >"$work/out"
            python3 -c '
import os, signal, sys
for number in signal.valid_signals():
    try:
        signal.signal(number, signal.SIG_DFL)
    except (OSError, ValueError):
        pass
for name in sys.argv[1].split():
    signal.signal(getattr(signal, "SIG" + name), signal.SIG_IGN)
signal.pthread_sigmask(signal.SIG_SETMASK, [])
os.execvp(sys.argv[2], sys.argv[2:])
' "$ignored" env HITOVIA_PARTIVIA_THREADS=1 \
                strace -qq -f -o /dev/null -e inject=fdatasync:delay_enter=3000000:when=257+ \
                "$@" --cada 1 --carpeta stopped many/t*.plt >"$work/out" 2>"$work/err" &
            tracer=$!
            for _ in $(seq 300); do
                [ -s "$work/out" ] && ls -A stopped | grep -q '^~hp' && break
                sleep 0.1
            done
            [ -s "$work/out" ] || fail "$signal mid-run: no group was reported before the stop"
            ls -A stopped | grep -q '^~hp' || fail "$signal mid-run: no temporary file to be seen"
        }
        # strace counts the syncs that it holds thread by thread, and the
        # second group's first sync is the 257th of one thread only when one
        # thread reads the tracks: HITOVIA_PARTIVIA_THREADS=1 above. Tracks
        # read on many threads are stopped below.
        # Ends the run started above with `$1` and checks what it left.
        stop_held_run() {
            local signal=$1
            kill -"$signal" "$(pgrep -P "$tracer")"
            rc=0
            wait "$tracer" || rc=$?
            [ "$rc" = $((128 + $(kill -l "$signal"))) ] ||
                fail "SIG$signal mid-run: exit status $rc, not 128 + $(kill -l "$signal")"
            ! ls -A stopped | grep -q '^~hp' || fail "SIG$signal mid-run: temporary files left: $(ls -A stopped | grep '^~hp')"
            reported=$(grep -c "waypoints en" "$work/out")
            [ "$(ls stopped | wc -l)" = "$reported" ] ||
                fail "SIG$signal mid-run: $reported tracks reported, files: $(ls stopped | wc -l)"
            for file in stopped/*.wpt; do cmp -s "$file" reference.wpt || fail "SIG$signal mid-run: $file is not whole"; done
        }
        for signal in TERM INT QUIT HUP USR1 USR2 ALRM VTALRM PROF XCPU IO STKFLT PWR RTMIN+3; do
            start_held_run "" "$@"
            stop_held_run "$signal"
            echo "ok: SIG$signal mid-run ($reported tracks reported and saved before it)"
        done
        # Tracks read on four threads, each sync slowed down, stopped once a
        # group has been reported: what is in place is whole, and no
        # temporary file is left. Twice the tracks, so that the run is
        # still going when the stop comes on a loaded machine: with 300, it
        # ended a second after its first group.
        for ((i = 301; i <= 600; i++)); do cp uno.plt "many/$(printf 't%03d' "$i").plt"; done
        rm -rf stopped
        mkdir stopped
        : >"$work/out"  # not the last run's lines, as above
        env HITOVIA_PARTIVIA_THREADS=4 strace -qq -f -o /dev/null -e inject=fdatasync:delay_enter=20000 \
            "$@" --cada 1 --carpeta stopped many/t*.plt >"$work/out" 2>"$work/err" &
        tracer=$!
        for _ in $(seq 300); do [ -s "$work/out" ] && break; sleep 0.1; done
        [ -s "$work/out" ] || fail "four threads, SIGTERM mid-run: nothing reported before the stop"
        kill -TERM "$(pgrep -P "$tracer")"
        rc=0
        wait "$tracer" || rc=$?
        [ "$rc" = 143 ] || fail "four threads, SIGTERM mid-run: exit status $rc"
        ! ls -A stopped | grep -q '^~hp' || fail "four threads, SIGTERM mid-run: temporary files left"
        [ "$(grep -c "waypoints en" "$work/out")" -le "$(ls stopped | wc -l)" ] ||
            fail "four threads, SIGTERM mid-run: a reported track's file is missing"
        for file in stopped/*.wpt; do cmp -s "$file" reference.wpt || fail "four threads: $file is not whole"; done
        echo "ok: four threads, SIGTERM mid-run ($(grep -c "waypoints en" "$work/out") tracks reported before it)"
        start_held_run "INT QUIT" "$@"
        kill -INT "$(pgrep -P "$tracer")"
        kill -QUIT "$(pgrep -P "$tracer")"
        sleep 1
        kill -0 "$(pgrep -P "$tracer")" 2>/dev/null || fail "an ignored SIGINT or SIGQUIT ended the run"
        stop_held_run TERM
        echo "ok: SIGINT and SIGQUIT stay ignored where they were"

        # A pipe whose reader leaves after the first line (`| head -1`),
        # SIGPIPE at its default: the run is not ended by SIGPIPE, and no
        # temporary file is left. The second group's sync is held until the
        # reader is surely gone.
        rm -rf piped
        mkdir piped
        rc=0
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" python3 -c '
import subprocess, sys
run = subprocess.Popen(sys.argv[1:], stdout=subprocess.PIPE)
first = run.stdout.readline()
run.stdout.close()
returncode = run.wait()
sys.stderr.write(first.decode())
sys.exit(returncode if returncode >= 0 else 128 - returncode)
' strace -qq -f -o /dev/null -e inject=fdatasync:delay_enter=1000000:when=257 \
            "$@" --cada 1 --carpeta piped many/t*.plt 2>"$work/err" || rc=$?
        [ "$rc" = 1 ] || fail "| head -1: exit code $rc, not 1; stderr: $(cat "$work/err")"
        grep -qxF "many/t001.plt: 12 waypoints en 'piped/t001.wpt'." "$work/err" ||
            fail "| head -1: not the first track's line: $(cat "$work/err")"
        grep -qxF "hitovia: no se ha podido escribir en la salida estándar: el programa que la leía la ha cerrado." \
            "$work/err" || fail "| head -1: the closed pipe was not said: $(cat "$work/err")"
        ! ls -A piped | grep -q '^~hp' || fail "| head -1: temporary files left: $(ls -A piped | grep '^~hp')"
        [ "$(ls piped | wc -l)" -lt 600 ] || fail "| head -1: the run went on after its report could not be written"
        echo "ok: | head -1"
    fi

    # Past a limit of the file size (ulimit -f, in blocks of 1024 bytes) a
    # result fails to save with that reason, and leaves nothing behind.
    mkdir limited
    rc=0
    bash -c 'ulimit -f 1 && exec "$@"' limited "$@" "${large[@]}" --carpeta limited uno.plt >"$work/out" 2>"$work/err" || rc=$?
    [ "$rc" = 1 ] || fail "ulimit -f: exit code $rc, not 1; stderr: $(cat "$work/err")"
    grep -qE "^uno\.plt: No se ha podido guardar el fichero (de Waypoints )?'limited/[^']*': el fichero supera el tamaño máximo que el sistema permite escribir a este programa \(ulimit -f\)\.$" \
        "$work/err" || fail "ulimit -f: $(cat "$work/err")"
    [ -z "$(ls -A limited)" ] || fail "ulimit -f: left in the folder: $(ls -A limited)"
    echo "ok: ulimit -f"

    if [ "$name" = Partivia ]; then
        # The reduced track holds the track's header and the lines of the
        # points kept, as they stood; a link in its place that leads to the
        # track is refused, and the track is as it was.
        cp uno.plt copia.plt
        rm -f "uno (2 puntos).plt"
        env -u DISPLAY "$@" --reducir 2 uno.plt >/dev/null || fail "--reducir 2: the track was not done"
        expected=$( (sed -n '1,5p' uno.plt; printf '2\r\n'; sed -n '7p;36p' uno.plt) | od -c)
        [ "$(od -c <"uno (2 puntos).plt")" = "$expected" ] || fail "--reducir 2: not the header and the two ends"
        rm "uno (2 puntos).plt"
        ln -s uno.plt "uno (2 puntos).plt"
        rc=0
        env -u DISPLAY "$@" --reducir 2 uno.plt >"$work/out" 2>"$work/err" || rc=$?
        [ "$rc" = 1 ] || fail "--reducir onto a link to the track: exit code $rc, not 1"
        grep -qF "No se ha reducido el track: el fichero 'uno (2 puntos).plt' es el propio track o un enlace a él" \
            "$work/err" || fail "--reducir onto a link to the track: $(cat "$work/err")"
        cmp -s uno.plt copia.plt || fail "--reducir onto a link to the track: the track changed"
        rm "uno (2 puntos).plt" copia.plt
        echo "ok: a reduced track is the track's own lines, and never replaces it"
    fi

    # The totals after the many tracks, and the tracks themselves untouched.
    env -u DISPLAY "$@" "${choice[@]}" uno.plt mala.plt >"$work/out" 2>/dev/null || true
    grep -qxF "2 tracks: 1 hecho, 1 sin hacer." "$work/out" || fail "no totals in: $(cat "$work/out")"
    [ -s "$made" ] || fail "no $made"
    cd "$work"
    echo "ok: many tracks from the command line"
fi

[ "$window_cases" = yes ] || exit 0

# Starts the program with the arguments in the work folder, presses Alt+G
# in its window (Generar, enabled only when the track is there), answers
# the box and leaves with Esc.
run_with() {
    (cd "$work" && exec "$@") &
    pid=$!
    keys_to 'Waypoints$' alt+g
    keys_to '^Utilidad para insertar waypoints' Return   # "... ha sido generado."
    gone '^Utilidad para insertar waypoints'
    keys_to 'Waypoints$' Escape
    finish
}

write_track "$work/-ruta.plt"
run_with "$@" -- -ruta.plt
[ -s "$work/-ruta.wpt" ] || fail "-- -ruta.plt: no waypoint file beside the track"
echo "ok: -- -ruta.plt"
write_track "$work/ruta de ñandú.plt"
run_with "$@" "ruta de ñandú.plt"
[ -s "$work/ruta de ñandú.wpt" ] || fail "a plain track: no waypoint file beside it"
echo "ok: a plain track"

# The same track run from the command line at the window's first spacing
# (1 km) writes the same bytes as the window.
if [ "${command_name%.exe}" = "$command_name" ]; then
    mkdir "$work/terminal"
    cp "$work/ruta de ñandú.plt" "$work/terminal/"
    env -u DISPLAY "$@" --cada 1 "$work/terminal/ruta de ñandú.plt" >/dev/null ||
        fail "--cada 1: the track was not done"
    cmp "$work/ruta de ñandú.wpt" "$work/terminal/ruta de ñandú.wpt" ||
        fail "--cada 1 wrote other bytes than the window"
    echo "ok: the command line writes the window's bytes"
fi

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program's saves when the disk fails on purpose: a sync that
# fails (a dying stick, a full network disk) or that the file system cannot
# do at all, made to happen with strace's fault injection; for Partivia also
# a rename that fails in a group of parts followed by a power cut
# (PowerCutFs.py), a stop signal in the middle of a division, and a low
# limit of open files. After each: the files before the failure saved, the
# failing one and those after it as they were, no temporary file left, and
# a message that says what happened.
#
#   SaveFaultsTest.sh hitovia|partivia PROGRAM
#
# Run on a virtual screen (VirtualScreen.sh) and under dbus-run-session (CTest
# does). Exits 77 (skipped) where strace is missing or cannot trace; the power
# cut is skipped without FUSE.
set -euo pipefail

which=$1
program=$2
here=$(dirname "$0")
command -v strace >/dev/null || { echo "skipped: strace is not installed"; exit 77; }
strace -o /dev/null true 2>/dev/null || { echo "skipped: strace cannot trace here (ptrace is not allowed)"; exit 77; }
work=$(mktemp -d)
cleanup() {
    [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
    mountpoint -q "$work/disk" && fusermount -u "$work/disk"
    [ -n "${fs:-}" ] && wait "$fs" 2>/dev/null
    rm -rf "$work"
}
trap 'cleanup || true' EXIT

. "$here/XdotoolSteps.sh"
. "$here/SaveSteps.sh"

# Runs the program with the faults `$1` injected into its main thread, where
# the runs save. A sanitized build's leak check cannot run under ptrace.
with_faults() {
    local faults=$1
    shift
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" strace -qq -o /dev/null $faults "$@"
}

no_temporary_files() {
    ! ls -A "$1" | grep -q '^~hp' || fail "a temporary file is left in $1: $(ls -A "$1" | grep '^~hp' | head -3)"
}

folder="$work/ruta"
mkdir "$folder"
track="$folder/ida.plt"
note="Ese disco no permite comprobar que los datos hayan quedado guardados en él"

case $which in
hitovia)
    write_track "$track"
    # The new file, once written and synced on an ordinary disk.
    run_on_track hitovia "$track" "$program"
    cp "$folder/ida.wpt" "$work/new.wpt"
    # fdatasync syncs the file's data, fsync the folder.
    while read -r faults expected kept; do
        echo "old" >"$folder/ida.wpt"
        run_on_track hitovia "$track" with_faults "-e inject=$faults" "$program"
        said "${expected//_/ }"
        case $kept in
        old) [ "$(cat "$folder/ida.wpt")" = old ] || fail "$faults: the old waypoint file was not kept" ;;
        new) cmp -s "$folder/ida.wpt" "$work/new.wpt" || fail "$faults: the waypoint file is not the new one" ;;
        esac
        no_temporary_files "$folder"
        echo "ok: $faults"
    done <<'CASES'
fdatasync:error=EIO ida.wpt':_el_disco_ha_dado_un_error_al_escribir. old
fdatasync:error=EDQUOT se_ha_agotado_el_espacio_en_disco_que_tiene_asignado old
fdatasync:error=EPERM el_disco_ha_dado_un_error_al_escribir old
fdatasync:error=EINVAL El_fichero_de_Waypoints_ha_sido_generado. new
fdatasync:error=EOPNOTSUPP Ese_disco_no_permite_comprobar new
fsync:error=EIO se_ha_escrito,_pero_no_se_ha_podido_comprobar_que_haya_quedado_guardado_en_el_disco:_el_disco_ha_dado_un_error_al_escribir. new
fsync:error=EINVAL Ese_disco_no_permite_comprobar new
CASES
    ;;
partivia)
    # Five parts of 750 points, in one group.
    write_track "$track" 3750
    run_on_track partivia "$track" "$program"
    mkdir "$work/new"
    for n in 1 2 3 4 5; do mv "$folder/$n - ida.plt" "$work/new/"; done

    # The sync of part `at` fails: parts before it are saved, it and the
    # later ones stay as they were.
    while read -r faults at expected; do
        for n in 1 2 3 4 5; do echo "old $n" >"$folder/$n - ida.plt"; done
        run_on_track partivia "$track" with_faults "-e inject=$faults" "$program"
        expected=${expected//REPLACE/$folder/}
        said "${expected//_/ }"
        for n in 1 2 3 4 5; do
            if [ "$n" -lt "$at" ]; then
                cmp -s "$folder/$n - ida.plt" "$work/new/$n - ida.plt" || fail "$faults: part $n was not saved"
            else
                [ "$(cat "$folder/$n - ida.plt")" = "old $n" ] || fail "$faults: part $n is not the old one"
            fi
        done
        no_temporary_files "$folder"
        echo "ok: $faults"
    done <<'CASES'
fdatasync:error=EIO:when=3 3 No_se_ha_podido_guardar_el_fichero_'REPLACE3_-_ida.plt':_el_disco_ha_dado_un_error_al_escribir.
fdatasync:error=ENOSPC:when=1 1 /1_-_ida.plt':_no_queda_espacio_en_el_disco.
fdatasync:error=EDQUOT:when=5 5 /5_-_ida.plt':_se_ha_agotado_el_espacio_en_disco_que_tiene_asignado.
fdatasync:error=EINVAL 6 El_track_ha_sido_dividido_correctamente.
fdatasync:error=EOPNOTSUPP:when=2 6 Ese_disco_no_permite_comprobar
fsync:error=EIO 6 Las_partes_se_han_escrito_en_la_carpeta
CASES

    # Parts of an earlier, longer division are named after the box's text.
    for n in 6 7; do echo "old $n" >"$folder/$n - ida.plt"; done
    run_on_track partivia "$track" "$program"
    said "El track ha sido dividido correctamente.

En la carpeta quedan 2 ficheros anteriores con nombre de parte, que no son de esta división: de '6 - ida.plt' a '7 - ida.plt'."
    [ "$(cat "$folder/7 - ida.plt")" = "old 7" ] || fail "an earlier part was changed"
    rm "$folder/6 - ida.plt" "$folder/7 - ida.plt"
    echo "ok: parts left from an earlier division"

    # 300 parts: more than a group, under low limits of open files.
    write_track "$track" 225000
    for limit in 256 64; do
        rm -f "$folder"/*" - ida.plt"
        run_on_track partivia "$track" bash -c "ulimit -n $limit && exec \"\$0\" \"\$@\"" "$program"
        said "El track ha sido dividido correctamente."
        [ -e "$folder/300 - ida.plt" ] || fail "ulimit -n $limit: part 300 is missing"
        echo "ok: ulimit -n $limit"
    done

    # A stop signal while the first group waits for the device (its first
    # sync held for a while): the temporary files go, the program ends by
    # that signal.
    for signal in TERM INT HUP QUIT USR1 ALRM XCPU; do
        rm -f "$folder"/*" - ida.plt"
        # A job started with & has SIGINT and SIGQUIT ignored; a terminal's
        # program has every signal at its default.
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" /usr/bin/python3 -c 'import os, signal, sys
for number in signal.valid_signals():
    try:
        signal.signal(number, signal.SIG_DFL)
    except (OSError, ValueError):
        pass
os.execvp(sys.argv[1], sys.argv[1:])' strace -qq -o /dev/null -e inject=fdatasync:delay_enter=3000000:when=1 "$program" "$track" &
        tracer=$!
        keys_to 'de Tracks$' Return
        keys_to '^Utilidad para dividir tracks' Return
        for _ in $(seq 100); do ls -A "$folder" | grep -q '^~hp' && break; sleep 0.1; done
        ls -A "$folder" | grep -q '^~hp' || fail "SIG$signal: no temporary file to be seen"
        sleep 0.5
        kill -"$signal" "$(pgrep -P "$tracer")"
        rc=0
        wait "$tracer" 2>/dev/null || rc=$?
        [ "$rc" = $((128 + $(kill -l "$signal"))) ] || fail "SIG$signal mid-division: exit status $rc"
        no_temporary_files "$folder"
        echo "ok: SIG$signal mid-division"
    done

    # A rename that fails in the first group of 300 parts, then a power cut:
    # the 99 parts saved before it are still there.
    if [ -w /dev/fuse ] && /usr/bin/python3 -c 'import fusepy' 2>/dev/null; then
        mkdir "$work/before" "$work/disk" "$work/read"
        cp "$track" "$work/before/ida.plt"
        /usr/bin/python3 "$here/PowerCutFs.py" "$work/before" "$work/disk" &
        fs=$!
        for _ in $(seq 100); do mountpoint -q "$work/disk" && break; sleep 0.1; done
        mountpoint -q "$work/disk" || fail "PowerCutFs did not mount"
        cut_power() {
            for n in $(seq 99); do cp "$work/disk/$n - ida.plt" "$work/read/" || fail "no part $n before the cut"; done
            kill -USR1 "$fs"
            sleep 0.3
        }
        after_message=cut_power run_on_track partivia "$work/disk/ida.plt" \
            with_faults "-e inject=rename,renameat,renameat2:error=EIO:when=100" "$program"
        said "No se ha podido guardar el fichero '$work/disk/100 - ida.plt'"
        for n in $(seq 99); do
            cmp -s "$work/disk/$n - ida.plt" "$work/read/$n - ida.plt" || fail "part $n is gone after the cut"
        done
        no_temporary_files "$work/disk"
        echo "ok: a failed rename in a group, then a power cut"
    else
        echo "skipped: the power cut, no FUSE or fusepy here"
    fi
    ;;
esac

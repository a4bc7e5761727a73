#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program saves on the disks of GPS units and memory cards: FAT32
# and exFAT images mounted through FUSE (this machine's kernel has neither
# file system), where permissions cannot be set, names ignore letter case
# and some characters are refused. Cases: a new file, files replaced (the
# old ones named in capitals), for Hitovia a track named RUTA.WPT (its
# waypoint file RUTA.wpt is the track itself there), a full disk, and for
# FAT32 tracks whose output names hold a character FAT refuses, or one that
# fusefat refuses (every letter outside ASCII); and from the command line,
# two tracks whose results are one file there. For Partivia, the reduction
# of a track from the command line too: saved there under its own name, the
# same bytes as on an ordinary disk, and refused where the parts are.
#
#   RemovableDiskTest.sh hitovia|partivia PROGRAM
#
# Run on a virtual screen (VirtualScreen.sh) and under dbus-run-session (CTest
# does), as root. A file system that cannot be mounted here is skipped with
# one line; exits 77 (skipped) when neither can.
set -euo pipefail

which=$1
program=$2
here=$(dirname "$0")
work=$(mktemp -d)
disk="$work/disk"
loop=
cleanup() {
    [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
    mountpoint -q "$disk" && fusermount -u "$disk"
    [ -n "$loop" ] && losetup -d "$loop"
    rm -rf "$work"
}
trap 'cleanup || true' EXIT

. "$here/XdotoolSteps.sh"
. "$here/SaveSteps.sh"

mkdir "$disk" "$work/plain"

# Makes an empty image of the file system and mounts it on $disk.
mount_disk() {
    local image="$work/$1.img"
    rm -f "$image"
    # Small, so that filling them is quick: FAT32 needs 33 MB at least.
    case $1 in
    fat32) truncate -s 34M "$image" ;;
    exfat) truncate -s 8M "$image" ;;
    esac
    case $1 in
    fat32) mkfs.vfat -F 32 "$image" && fusefat -o rw+ "$image" "$disk" ;;
    exfat) mkfs.exfat "$image" && loop=$(losetup -f --show "$image") && mount.exfat-fuse "$loop" "$disk" ;;
    esac >/dev/null 2>&1 || return 1
    for _ in $(seq 50); do mountpoint -q "$disk" && return 0; sleep 0.1; done
    return 1
}

unmount_disk() {
    fusermount -u "$disk"
    [ -z "$loop" ] || losetup -d "$loop"
    loop=
}

# Fills the disk.
fill_disk() {
    dd if=/dev/zero of="$disk/relleno" bs=64k 2>/dev/null || true
}

no_temporary_files() {
    ! ls -A "$disk" | grep -q '^~hp' || fail "a temporary file is left: $(ls -A "$disk")"
}

# The outputs for the track, as the program writes them on an ordinary disk.
case $which in
hitovia) outputs=(ida.wpt) success="El fichero de Waypoints ha sido generado." ;;
partivia) outputs=("1 - ida.plt" "2 - ida.plt" "3 - ida.plt") success="El track ha sido dividido correctamente." ;;
esac
write_track "$work/plain/ida.plt" 2000
run_on_track "$which" "$work/plain/ida.plt" "$program"
said "$success"
reduced="ida (500 puntos).plt"
if [ "$which" = partivia ]; then
    env -u DISPLAY "$program" --reducir 500 "$work/plain/ida.plt" >/dev/null
fi

# Reduces $disk/ida.plt to 500 points from the command line: exit code
# $1, the line said in $work/out and $work/err.
reduce_on_disk() {
    local rc=0
    env -u DISPLAY "$program" --reducir 500 "$disk/ida.plt" >"$work/out" 2>"$work/err" || rc=$?
    [ "$rc" = "$1" ] || fail "$fs, --reducir: exit code $rc, not $1: $(cat "$work/out" "$work/err")"
}

same_as_plain() {
    local name
    for name in "${outputs[@]}"; do
        cmp -s "$disk/$name" "$work/plain/$name" || fail "$1: $name differs from the one saved on an ordinary disk"
    done
}

mounted=0
for fs in fat32 exfat; do
    if [ "$(id -u)" -ne 0 ] || ! mount_disk "$fs"; then
        echo "skipped: $fs, it cannot be made and mounted through FUSE here (needs root and the FUSE tools)"
        continue
    fi
    mounted=$((mounted + 1))
    cp "$work/plain/ida.plt" "$disk/ida.plt"

    run_on_track "$which" "$disk/ida.plt" "$program"
    said "$success"
    same_as_plain "$fs, new"
    no_temporary_files
    echo "ok: $fs, new files"

    if [ "$which" = partivia ]; then
        reduce_on_disk 0
        grep -q "^$disk/ida.plt: de 2.000 a [0-9.]* puntos, a lo sumo a [0-9.]* m del original, '$disk/$reduced'.$" \
            "$work/out" || fail "$fs, --reducir: $(cat "$work/out" "$work/err")"
        cmp -s "$disk/$reduced" "$work/plain/$reduced" || fail "$fs, --reducir: differs from the one on an ordinary disk"
        # The old one named in capitals: the same file where case is ignored.
        rm "$disk/$reduced"
        echo "old" >"$disk/IDA (500 PUNTOS).PLT"
        reduce_on_disk 0
        cmp -s "$disk/IDA (500 PUNTOS).PLT" "$work/plain/$reduced" || fail "$fs, --reducir: the old file was not replaced"
        rm "$disk/IDA (500 PUNTOS).PLT"
        no_temporary_files
        echo "ok: $fs, the reduced track"
    fi

    # The old files named in capitals: the same files where case is ignored.
    for name in "${outputs[@]}"; do
        rm "$disk/$name"
        echo "old" >"$disk/$(echo "$name" | tr a-z A-Z)"
    done
    run_on_track "$which" "$disk/ida.plt" "$program"
    said "$success"
    same_as_plain "$fs, replaced"
    [ "$(ls -A "$disk" | wc -l)" -eq $((${#outputs[@]} + 1)) ] || fail "$fs: files after replacing: $(ls -A "$disk")"
    echo "ok: $fs, files replaced"

    if [ "$which" = hitovia ]; then
        cp "$work/plain/ida.plt" "$disk/RUTA.WPT"
        no_question=1 run_on_track hitovia "$disk/RUTA.WPT" "$program"
        said "solo se distingue del track por mayúsculas y minúsculas"
        cmp -s "$disk/RUTA.WPT" "$work/plain/ida.plt" || fail "$fs: the track RUTA.WPT was written over"
        rm "$disk/RUTA.WPT"
        echo "ok: $fs, a track whose waypoint file differs from it only in letter case"
    fi

    # Removed first: fusefat does not truncate a file opened for writing.
    for name in "${outputs[@]}"; do rm "$disk/$name" && echo "old" >"$disk/$name"; done
    fill_disk
    run_on_track "$which" "$disk/ida.plt" "$program"
    said "no queda espacio en el disco"
    for name in "${outputs[@]}"; do
        cmp -s "$disk/$name" "$work/plain/$name" || [ "$(cat "$disk/$name")" = old ] ||
            fail "$fs, full: $name is neither the old file nor the new"
    done
    no_temporary_files
    if [ "$which" = partivia ]; then
        # The reduced track is small: the last bytes are filled too.
        dd if=/dev/zero of="$disk/relleno2" bs=512 2>/dev/null || true
        reduce_on_disk 1
        grep -q "no queda espacio en el disco" "$work/err" || fail "$fs, full, --reducir: $(cat "$work/err")"
        [ ! -e "$disk/$reduced" ] || fail "$fs, full, --reducir: a reduced track was left"
        no_temporary_files
        rm "$disk/relleno2"
    fi
    rm "$disk/relleno"
    echo "ok: $fs, full disk"

    # From the command line into the disk: two tracks whose names differ
    # only in letter case give one file there, which the later one does not
    # write over.
    write_track "$work/plain/ruta.plt" 2000
    write_track "$work/plain/RUTA.plt" 1000
    case $which in
    hitovia) choice=(--cada 1) first=(ruta.wpt) again=(--sobrescribir) ;;
    partivia) choice=(--puntos 1000) first=("1 - ruta.plt" "2 - ruta.plt") again=() ;;
    esac
    rc=0
    env -u DISPLAY "$program" "${choice[@]}" --carpeta "$disk" "$work/plain/ruta.plt" "$work/plain/RUTA.plt" \
        >"$work/out" 2>"$work/err" || rc=$?
    [ "$rc" = 1 ] || fail "$fs, --carpeta: exit code $rc, not 1: $(cat "$work/err")"
    grep -q "^$work/plain/RUTA.plt: .* que ha escrito otro track de esta misma orden" "$work/err" ||
        fail "$fs, --carpeta: the later track was not refused: $(cat "$work/err")"
    env -u DISPLAY "$program" "${choice[@]}" "${again[@]}" "$work/plain/ruta.plt" >/dev/null
    for name in "${first[@]}"; do
        cmp -s "$disk/$name" "$work/plain/$name" || fail "$fs, --carpeta: $name is not the first track's"
    done
    no_temporary_files
    if [ "$which" = partivia ]; then
        env -u DISPLAY "$program" --reducir 500 "$work/plain/ruta.plt" >/dev/null
        rc=0
        env -u DISPLAY "$program" --reducir 500 --carpeta "$disk" "$work/plain/ruta.plt" "$work/plain/RUTA.plt" \
            >"$work/out" 2>"$work/err" || rc=$?
        [ "$rc" = 1 ] || fail "$fs, --reducir --carpeta: exit code $rc, not 1: $(cat "$work/err")"
        grep -q "^$work/plain/RUTA.plt: .* que ha escrito otro track de esta misma orden" "$work/err" ||
            fail "$fs, --reducir --carpeta: the later track was not refused: $(cat "$work/err")"
        cmp -s "$disk/ruta (500 puntos).plt" "$work/plain/ruta (500 puntos).plt" ||
            fail "$fs, --reducir --carpeta: the reduced track is not the first track's"
        no_temporary_files
    fi
    echo "ok: $fs, two tracks of one run whose results are one file there"

    # One folder under two spellings, which FUSE gives two identities: the
    # results of its tracks still meet, and a result is never its own track.
    mkdir "$disk/GPX"
    cp "$work/plain/ruta.plt" "$disk/GPX/ruta.plt"
    rc=0
    env -u DISPLAY "$program" "${choice[@]}" "$disk/GPX/ruta.plt" "$disk/gpx/ruta.plt" >"$work/out" 2>"$work/err" || rc=$?
    [ "$rc" = 1 ] || fail "$fs, GPX and gpx: exit code $rc, not 1: $(cat "$work/out" "$work/err")"
    grep -q "^$disk/gpx/ruta.plt: .* que ha escrito otro track de esta misma orden" "$work/err" ||
        fail "$fs, GPX and gpx: the second spelling was not refused: $(cat "$work/out" "$work/err")"
    if [ "$which" = hitovia ]; then
        cp "$work/plain/ruta.plt" "$disk/GPX/r.wpt"
        rc=0
        env -u DISPLAY "$program" --cada 1 --sobrescribir --carpeta "$disk/gpx" "$disk/GPX/r.wpt" >"$work/out" 2>"$work/err" || rc=$?
        [ "$rc" = 1 ] && grep -q "es el propio track" "$work/err" ||
            fail "$fs, --carpeta gpx for GPX/r.wpt: $rc $(cat "$work/err")"
        cmp -s "$disk/GPX/r.wpt" "$work/plain/ruta.plt" || fail "$fs, --carpeta gpx: the track was replaced"
    fi
    no_temporary_files
    echo "ok: $fs, one folder under two spellings"
    unmount_disk

    if [ "$fs" = fat32 ]; then
        # FAT refuses "?" in names, and fusefat "ñ", so the track is put
        # there by hand: a name written with another letter, changed in the
        # image.
        for character in '?' 'ñ'; do
            mount_disk fat32
            cp "$work/plain/ida.plt" "$disk/rXta.plt"
            unmount_disk
            python3 -c 'import sys
image = open(sys.argv[1], "rb").read()
open(sys.argv[1], "wb").write(image.replace("rXta".encode("utf-16-le"), sys.argv[2].encode("utf-16-le"), 1))' \
                "$work/fat32.img" "r${character}ta"
            fusefat -o rw+ "$work/fat32.img" "$disk" >/dev/null 2>&1
            for _ in $(seq 50); do mountpoint -q "$disk" && break; sleep 0.1; done
            [ -e "$disk/r${character}ta.plt" ] || fail "fat32: the track with a '$character' could not be made"
            run_on_track "$which" "$disk/r${character}ta.plt" "$program"
            case $character in
            '?') refusal='el nombre del fichero lleva el carácter "?", que ese disco no admite' ;;
            *) refusal='el nombre del fichero no es válido en ese disco' ;;
            esac
            said "$refusal"
            if [ "$which" = partivia ]; then
                rc=0
                env -u DISPLAY "$program" --reducir 500 "$disk/r${character}ta.plt" >"$work/out" 2>"$work/err" || rc=$?
                [ "$rc" = 1 ] && grep -qF "$refusal" "$work/err" ||
                    fail "fat32, --reducir of a track with a '$character': $rc $(cat "$work/out" "$work/err")"
            fi
            no_temporary_files
            echo "ok: fat32, an output name with a refused character: $character"
            unmount_disk
        done
    fi
done
[ "$mounted" -gt 0 ] || exit 77

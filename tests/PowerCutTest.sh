#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cuts the power right after the real program says that it saved: the save
# runs on PowerCutFs.py, which keeps what is written in memory until it is
# synced and forgets the rest on the cut. After the cut, every file the
# message announced must hold what was read from it before the cut, and
# every other file must be as it was before the run (an old file replaced
# is the new one or the old one, never something else).
#
#   PowerCutTest.sh hitovia|partivia PROGRAM
#
# Run on a virtual screen (VirtualScreen.sh) and under dbus-run-session (CTest
# does). Exits 77 (skipped) where FUSE or fusepy is missing.
set -euo pipefail

which=$1
program=$2
here=$(dirname "$0")
[ -w /dev/fuse ] || { echo "skipped: no FUSE here (/dev/fuse)"; exit 77; }
/usr/bin/python3 -c 'import fusepy' 2>/dev/null || { echo "skipped: python3-fusepy is not installed"; exit 77; }
work=$(mktemp -d)
disk="$work/disk"
cleanup() {
    [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
    mountpoint -q "$disk" && fusermount -u "$disk"
    [ -n "${fs:-}" ] && wait "$fs" 2>/dev/null
    rm -rf "$work"
}
trap 'cleanup || true' EXIT

. "$here/XdotoolSteps.sh"
. "$here/SaveSteps.sh"

# The device's content before the run: the track and old files that the run
# replaces.
mkdir "$work/before" "$work/read" "$disk"
write_track "$work/before/ida.plt" 20000
case $which in
hitovia) announced=(ida.wpt) ;;
partivia) announced=(); for n in $(seq 27); do announced+=("$n - ida.plt"); done ;;
esac
for name in "${announced[@]:0:3}"; do echo "an old file" >"$work/before/$name"; done

/usr/bin/python3 "$here/PowerCutFs.py" "$work/before" "$disk" &
fs=$!
for _ in $(seq 100); do mountpoint -q "$disk" && break; sleep 0.1; done
mountpoint -q "$disk" || fail "PowerCutFs did not mount"

# While the success message is shown: what the announced files hold, then
# the cut.
cut_power() {
    local name
    for name in "${announced[@]}"; do cp "$disk/$name" "$work/read/$name" || fail "no $name before the cut"; done
    kill -USR1 "$fs"
    sleep 0.3
    ls "$disk" >/dev/null
}
after_message=cut_power run_on_track "$which" "$disk/ida.plt" "$program"
case $which in
hitovia) said "El fichero de Waypoints ha sido generado." ;;
partivia) said "El track ha sido dividido correctamente." ;;
esac

for name in "${announced[@]}"; do
    cmp -s "$disk/$name" "$work/read/$name" || fail "$name is not whole after the cut"
done
cmp -s "$disk/ida.plt" "$work/before/ida.plt" || fail "the track changed"
extra=$(cd "$disk" && ls -A | grep -vxF -f <(printf '%s\n' ida.plt "${announced[@]}") || true)
[ -z "$extra" ] || fail "files left after the cut: $extra"
echo "ok: ${#announced[@]} announced files whole after the power cut"

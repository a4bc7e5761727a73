#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Reads the real program's system calls with strace while it saves, new and
# over old files, and fails unless every file that the success message
# announces had its data synced before it was renamed into place, and its
# folder synced after that rename: what the message promises, that the files
# are on the device.
#
#   SyncedSavesTest.sh hitovia|partivia PROGRAM
#
# Run on a virtual screen (VirtualScreen.sh) and under dbus-run-session (CTest
# does). Exits 77 (skipped) where strace is missing or cannot trace.
set -euo pipefail

which=$1
program=$2
command -v strace >/dev/null || { echo "skipped: strace is not installed"; exit 77; }
strace -o /dev/null true 2>/dev/null || { echo "skipped: strace cannot trace here (ptrace is not allowed)"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null || true' EXIT

. "$(dirname "$0")/XdotoolSteps.sh"
. "$(dirname "$0")/SaveSteps.sh"

# Each fd printed with its path (-y), the main thread only, where the runs
# save. A sanitized build's leak check cannot run under strace's ptrace.
trace_calls() {
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
        strace -y -qq -e trace=fsync,fdatasync,rename,renameat,renameat2 -o "$work/trace" "$@"
}

# Checks the trace against the announced files, given as arguments.
check_trace() {
    python3 - "$work/trace" "$@" <<'PY' || fail "the trace above"
import codecs, os, re, sys
trace, announced = sys.argv[1], sys.argv[2:]
synced, renamed = [], {}
def text(escaped):  # strace writes bytes outside ASCII as octal escapes
    return codecs.escape_decode(escaped.encode())[0].decode("utf-8")
for index, line in enumerate(open(trace)):
    if not line.rstrip().endswith("= 0"):
        continue
    if m := re.match(r'f(?:data)?sync\(\d+<(.*)>\)', line):
        synced.append((index, text(m.group(1))))
    elif m := re.match(r'rename(?:at2?)?\((?:AT_FDCWD, )?"(.*?)", (?:AT_FDCWD, )?"(.*?)"', line):
        renamed[text(m.group(2))] = (index, text(m.group(1)))
faults = []
for path in announced:
    if path not in renamed:
        faults.append(f"{path}: not renamed into place")
        continue
    at, temporary = renamed[path]
    if not any(i < at and p == temporary for i, p in synced):
        faults.append(f"{path}: renamed from {temporary} before its data was synced")
    if not any(i > at and p == os.path.dirname(path) for i, p in synced):
        faults.append(f"{path}: its folder was not synced after the rename")
for fault in faults:
    print(fault)
print(f"{len(announced) - len(faults)} of {len(announced)} announced files synced in order")
sys.exit(1 if faults else 0)
PY
}

folder="$work/ruta ñ"
mkdir "$folder"
case $which in
hitovia)
    track="$folder/ida.plt"
    write_track "$track"
    for round in new replaced; do
        run_on_track hitovia "$track" trace_calls "$program"
        said "El fichero de Waypoints ha sido generado."
        check_trace "$folder/ida.wpt"
        echo "ok: $round waypoint file"
    done
    ;;
partivia)
    # 300 parts of 750 points: more than a group of saves.
    track="$folder/ida.plt"
    write_track "$track" 225000
    parts=()
    for n in $(seq 300); do parts+=("$folder/$n - ida.plt"); done
    for round in new replaced; do
        run_on_track partivia "$track" trace_calls "$program"
        said "El track ha sido dividido correctamente."
        check_trace "${parts[@]}"
        echo "ok: $round parts"
    done
    ;;
esac

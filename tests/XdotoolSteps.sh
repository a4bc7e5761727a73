# SPDX-License-Identifier: GPL-3.0-or-later
# Steps shared by the end-to-end scripts that drive a program's windows with
# xdotool on a virtual screen. Source it; the caller keeps the program's
# process id in `pid`.

fail() { echo "FAIL: $*" >&2; exit 1; }

# The newest visible window whose title matches, once there is one.
window() {
    timeout 30 xdotool search --sync --onlyvisible --name "$1" | tail -n 1 || fail "no window '$1'"
}

# Gives the keyboard to the window whose title matches and presses the keys.
keys_to() {
    local id
    id=$(window "$1")
    shift
    xdotool windowfocus --sync "$id"
    sleep 0.3
    xdotool key --clearmodifiers "$@"
}

# Waits until no window matches any more, and checks that none comes back
# within a second: the key that closed a box must not start what opened it.
gone() {
    local _
    for _ in $(seq 100); do
        xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || break
        sleep 0.1
    done
    for _ in $(seq 10); do
        xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 && fail "window '$1' is still there, or again"
        sleep 0.1
    done
    return 0
}

# Waits for the program to end and checks that it ended cleanly.
finish() {
    local rc=0
    for _ in $(seq 150); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && fail "the program did not end on Esc"
    wait "$pid" || rc=$?
    pid=
    [ "$rc" -eq 0 ] || fail "the program ended with $rc"
}

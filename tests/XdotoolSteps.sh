# SPDX-License-Identifier: GPL-3.0-or-later
# Steps shared by the end-to-end scripts that drive a program's windows with
# xdotool on a virtual screen. Source it; the caller keeps the program's
# process id in `pid`.

fail() { echo "FAIL: $*" >&2; exit 1; }

# The visible windows that `xdotool search` finds with the given arguments,
# a window id a line, from a search that ran to its end. xdotool ends at
# once on any X error, and a search meets one whenever a window goes away
# while it walks the window tree (Wine opens and closes short-lived windows
# of its own as a program starts): such a search is made again, not taken
# for "no window" nor for a window that never came.
visible_windows() {
    local out
    for _ in $(seq 50); do
        out=$(xdotool search --onlyvisible "$@" 2>&1) || true
        case $out in
            *"X Error"*) sleep 0.05 ;;
            *) grep -E '^[0-9]+$' <<<"$out" || true; return 0 ;;
        esac
    done
    echo "FAIL: xdotool search $* met an X error 50 times in a row" >&2
    return 1
}

# The newest visible window found with the given search arguments, once
# there is one, waiting at most SECONDS; fails quietly otherwise.
visible_window() {
    local seconds=$1 deadline found
    shift
    deadline=$(( $(date +%s) + seconds ))
    while :; do
        found=$(visible_windows "$@" | tail -n 1)
        if [ -n "$found" ]; then
            echo "$found"
            return 0
        fi
        [ "$(date +%s)" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# The newest visible window whose title matches, once there is one (for at
# most 60 s: Wine on a loaded machine has taken half of that to show a box).
window() {
    local started found
    started=$(date +%s%N)
    found=$(visible_window 60 --name "$1") || fail "no window '$1' within 60 s"
    log_wait "window-shown" $(( ($(date +%s%N) - started) / 1000000 ))
    echo "$found"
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

# Types TEXT into the window that has the keyboard. xdotool types a letter
# that no key gives by mapping a spare key to it for that one key press and
# mapping it back at once; a program that reads the keyboard's map late (on a
# loaded machine) then finds the old one, and the letter is lost ("ruta de
# ñandú" came out as "ruta de and"). So the text's letters beyond ASCII first
# get spare keys of their own, which stay, and xdotool has nothing to map.
type_text() {
    xmodmap -pke | python3 -c '
import sys
text = sys.argv[1]
spare = [line.split()[1] for line in sys.stdin if line.split()[2:] == ["="]]
letters = sorted({c for c in text if ord(c) > 126})
if len(letters) > len(spare):
    sys.exit("no spare keys left for " + "".join(letters))
for key, letter in zip(spare, letters):
    code = ord(letter)
    print(f"keycode {key} = 0x{code if code < 0x100 else 0x1000000 + code:x}")
' "$1" | xmodmap -
    xdotool type --delay 30 "$1"
}

# Waits until no window matches any more (for at most 30 s: a loaded
# machine can take seconds), and checks that none comes back within a
# second: the key that closed a box must not start what opened it.
gone() {
    local _ started
    started=$(date +%s%N)
    for _ in $(seq 300); do
        [ -n "$(visible_windows --name "$1")" ] || break
        sleep 0.1
    done
    log_wait "window-gone" $(( ($(date +%s%N) - started) / 1000000 ))
    for _ in $(seq 10); do
        [ -z "$(visible_windows --name "$1")" ] || fail "window '$1' is still there, or again"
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

# Appends a wait's name and its time in milliseconds to the file that
# HITOVIA_PARTIVIA_WAIT_LOG names, when it names one: how close the waits
# come to their bounds, measured.
log_wait() {
    [ -z "${HITOVIA_PARTIVIA_WAIT_LOG:-}" ] || echo "$1 $2" >>"$HITOVIA_PARTIVIA_WAIT_LOG"
}

# --- pixel checks ---------------------------------------------------------------
# A window as the screen shows it, as a PPM file (FILE.ppm) for check_pixels,
# once the program has painted it: the window is read again and again until
# two reads in a row, a fifth of a second apart, are the same picture, and
# that picture is kept. A program on a loaded machine can map its window
# long before it paints it, and a read after a fixed sleep then caught the
# screen half drawn. Bounded: a window that keeps changing for 60 s fails.
capture() {
    local started now previous="$2.previous.ppm" limit=60000
    started=$(date +%s%N)
    rm -f "$previous"
    while :; do
        import -window "$1" -depth 8 ppm:"$2.ppm" 2>/dev/null || fail "window $1 could not be read"
        # A window mapped and not yet painted shows one colour, whatever
        # lay there: the same in two reads, and not the window.
        if [ -f "$previous" ] && cmp -s "$previous" "$2.ppm" &&
           [ "$(identify -format %k "$2.ppm")" -gt 1 ]; then
            break
        fi
        now=$(( ($(date +%s%N) - started) / 1000000 ))
        [ "$now" -le "$limit" ] || fail "window $1 did not settle: its picture kept changing for $limit ms"
        cp "$2.ppm" "$previous"
        sleep 0.2
    done
    rm -f "$previous"
    log_wait "settled-capture" $(( ($(date +%s%N) - started) / 1000000 ))
}

# What the checks of captured windows share, in Python: a PPM file loaded,
# a device pixel's colour, the ink of an area, how much two inks are alike,
# and the verdict.
PIXEL_CHECK_HELPERS='
import sys

def load(path):
    data = open(path, "rb").read()
    magic, size, depth, pixels = data.split(b"\n", 3)
    width, height = map(int, size.split())
    return width, height, pixels

def pixel(image, x, y):
    width, _, pixels = image
    i = (y * width + x) * 3
    return pixels[i:i + 3]

# The device pixels of the area from (x0, y0) up to (x1, y1), excluded,
# clearly unlike the colour of the ground: the ink of text.
def ink(image, x0, y0, x1, y1, ground):
    return {(x, y) for x in range(x0, x1) for y in range(y0, y1)
            if abs(sum(pixel(image, x, y)) - sum(ground)) > 3 * 64}

# The share of the pixels that either ink has that both have: 1 when they
# are the same picture.
def overlap(a, b):
    return len(a & b) / len(a | b)

def report(failures, success):
    if failures:
        sys.exit("FAIL: " + "\nFAIL: ".join(failures[:10]))
    print(success)
'

# Runs the Python check on standard input, after the shared helpers, with
# the arguments given.
check_pixels() {
    python3 -c "$PIXEL_CHECK_HELPERS$(cat)" "$@"
}

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Hitovia.exe under Wine on a screen of 144 dpi, a display scaled by 150 %,
# against the same program at 96 dpi: the window is half as large again, the
# exit button's frame is a solid line of 2 device pixels in its colour only,
# and its caption is drawn at the larger size rather than enlarged.
#
#   WindowsScaleTest.sh HITOVIA_EXE
#
# Run on a virtual screen (VirtualScreen.sh; CTest does), with WINEPREFIX set
# (./dev sets it). It shares the Wine prefix of WindowsEndToEnd.sh, which is
# made once.
set -euo pipefail

exe=$1
work=$(mktemp -d)
export WINEPREFIX="${WINEPREFIX:-$HOME/.wine}-screen" WINEDEBUG=-all
dpi() {
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
}
trap 'rm -rf "$work"; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; dpi 96; wineserver -k 2>/dev/null || true' EXIT
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot --init >/dev/null 2>&1 || true
    wineserver --wait
fi

. "$(dirname "$0")/XdotoolSteps.sh"

# The window as it opens at a screen resolution, as a PPM file.
shot() {
    local id=
    dpi "$1"
    wine "$exe" &
    pid=$!
    id=$(visible_window 30 --name 'Waypoints$') || fail "no window at $1 dpi"
    capture "$id" "$2"
    keys_to 'Waypoints$' Escape
    finish
}

shot 96 "$work/normal"
shot 144 "$work/large"

check_pixels "$work/normal.ppm" "$work/large.ppm" <<'EOF'
normal, large = load(sys.argv[1]), load(sys.argv[2])
if (large[0], large[1]) != (606, 296) or (normal[0], normal[1]) != (404, 197):
    sys.exit(f'FAIL: the window is {normal[0]}x{normal[1]} at 96 dpi and {large[0]}x{large[1]} '
             'at 144 dpi, not 404x197 and 606x296')

failures = []
BORDER = bytes((0xA0, 0x96, 0x83))

# The exit button, at (308, 164) and 89 x 29 in logical pixels, covers device
# columns 462 to 595 and rows 246 to 289 at 1.5: its frame is the 2 device
# pixels along that edge, in the border's colour, the face inside.
left, top, right, bottom = 462, 246, 595, 289
face = pixel(large, left + 10, top + 3)
for x in range(left, right + 1):
    for y in range(top, bottom + 1):
        depth = min(x - left, y - top, right - x, bottom - y)
        if depth < 2 and pixel(large, x, y) != BORDER:
            failures.append(f'frame: device pixel {x},{y} is {pixel(large, x, y).hex()}')
        elif depth == 2 and pixel(large, x, y) not in (face, BORDER):
            failures.append(f'frame: device pixel {x},{y} beside the line is {pixel(large, x, y).hex()}')
if pixel(large, right + 1, (top + bottom) // 2) == BORDER:
    failures.append('frame: the line reaches beyond the button')

# The caption "Salir", right of the glyph: its ink (pixels clearly unlike
# the face) is half as large again, and not the 96 dpi ink enlarged.
small = ink(normal, 331, 166, 395, 191, pixel(normal, 331, 166))
big = ink(large, 497, 249, 593, 287, pixel(large, 497, 249))
if not small or not big:
    failures.append('caption: no ink')
else:
    height = lambda points: max(y for _, y in points) - min(y for _, y in points) + 1
    growth = height(big) / height(small)
    if not 1.3 <= growth <= 1.7:
        failures.append(f'caption: {growth:.2f} times as tall at 144 dpi')
    enlarged = {(x, y) for x in range(497, 593) for y in range(249, 287)
                if (int(x / 1.5), int(y / 1.5)) in small}
    same = overlap(enlarged, big)
    if same > 0.8:
        failures.append(f'caption: {same:.0%} the same as the 96 dpi text enlarged')

report(failures, 'ok: Hitovia.exe at 144 dpi: a frame of 2 device pixels, the caption drawn at the size shown')
EOF

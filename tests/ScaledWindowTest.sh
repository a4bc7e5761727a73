#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A real program's window on a virtual screen at QT_SCALE_FACTOR=2 against
# the same window at 1: its frames and glyphs are the 1x picture with every
# pixel a 2 x 2 block, while its captions are drawn anew at the larger size
# and are not the 1x text enlarged. At 1.125, 1.375, 1.625 and 1.875, where
# many edges fall halfway between device pixels, every frame still has each
# side whole: a solid line of round(scale) device pixels from its edge in.
#
#   ScaledWindowTest.sh hitovia|partivia PROGRAM
#
# Run on a virtual screen (VirtualScreen.sh; CTest does).
set -euo pipefail

which=$1
program=$2
work=$(mktemp -d)
trap 'rm -rf "$work"; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null || true' EXIT

. "$(dirname "$0")/XdotoolSteps.sh"

# The window as it opens at one scale, as a PPM file.
shot() {
    local id
    QT_SCALE_FACTOR=$1 "$program" &
    pid=$!
    id=$(visible_window 30 --pid "$pid") ||
        fail "no window at scale $1"
    capture "$id" "$2"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    pid=
}

FRACTIONAL_SCALES=(1.125 1.375 1.625 1.875)
shot 1 "$work/one"
shot 2 "$work/two"
for scale in "${FRACTIONAL_SCALES[@]}"; do
    shot "$scale" "$work/$scale"
done

check_pixels "$which" "$work/one.ppm" "$work/two.ppm" "${FRACTIONAL_SCALES[@]/#/$work/}" <<'EOF'
import math, os

which, one_path, two_path, *fractional_paths = sys.argv[1:]

one, two = load(one_path), load(two_path)
failures = []
if (two[0], two[1]) != (2 * one[0], 2 * one[1]):
    sys.exit(f'FAIL: the window is {two[0]}x{two[1]} at 2 and {one[0]}x{one[1]} at 1')

# Places in the window's logical pixels, the same in both programs but for
# the file label, the memo, the list and the run button's glyph.
LAYOUT = {
    'hitovia': dict(label=(16, 107, 85, 13), memo=(104, 104, 253, 45), combo=(148, 77, 53, 21),
                    run_glyph=(221, 171, 16, 16)),
    'partivia': dict(label=(12, 107, 85, 13), memo=(100, 104, 257, 45), combo=(200, 77, 53, 21),
                     run_glyph=(221, 170, 17, 17)),
}[which]

def ring(x, y, w, h, depth=1):
    return {(px, py) for px in range(x, x + w) for py in range(y, y + h)
            if min(px - x, py - y, x + w - 1 - px, y + h - 1 - py) < depth}

def area(x, y, w, h):
    return {(px, py) for px in range(x, x + w) for py in range(y, y + h)}

cx, cy, cw, ch = LAYOUT['combo']
blocks = {
    'panel frame': ring(4, 4, 397, 153),
    'run button frame': ring(216, 164, 89, 29),
    'exit button frame': ring(308, 164, 89, 29),
    'chooser frame': ring(360, 104, 33, 29),
    'memo frame': ring(*LAYOUT['memo'], depth=3),
    'list frame': ring(*LAYOUT['combo'], depth=3),
    'list arrow area': area(cx + cw - 13, cy, 13, ch),
    'run glyph': area(*LAYOUT['run_glyph']),
    'exit glyph': area(313, 171, 16, 16),
    'chooser glyph': area(369, 111, 16, 16),
}
for name, pixels in blocks.items():
    wrong = [(x, y) for (x, y) in pixels for dx in (0, 1) for dy in (0, 1)
             if pixel(two, 2 * x + dx, 2 * y + dy) != pixel(one, x, y)]
    if wrong:
        failures.append(f'{name}: {len(wrong)} device pixels are not 2 x 2 blocks of the 1x '
                        f'picture, the first at logical {wrong[0]}')

# The ink of a caption's area, against the face just left of it.
def caption_ink(image, x, y, w, h, scale):
    return ink(image, x * scale, y * scale, (x + w) * scale, (y + h) * scale,
               pixel(image, (x - 1) * scale, y * scale))

captions = {
    'exit caption': (333, 166, 62, 25),
    'file label': LAYOUT['label'],
}
for name, place in captions.items():
    small = caption_ink(one, *place, 1)
    large = caption_ink(two, *place, 2)
    doubled = {(2 * x + dx, 2 * y + dy) for (x, y) in small for dx in (0, 1) for dy in (0, 1)}
    if not small or not large:
        failures.append(f'{name}: no ink')
        continue
    same = overlap(doubled, large)
    if same > 0.8:
        failures.append(f'{name}: {same:.0%} the same as the 1x text enlarged')

# Each side of each frame at a fractional scale: the device pixels within a
# line's width of its edge, snapped to the nearest device pixel boundary
# with halves up as Qt places widgets, all in the colours that side has at 1x.
frames = {
    'panel frame': (4, 4, 397, 153),
    'run button frame': (216, 164, 89, 29),
    'exit button frame': (308, 164, 89, 29),
    'chooser frame': (360, 104, 33, 29),
    'memo frame': LAYOUT['memo'],
    'list frame': LAYOUT['combo'],
}
for path in fractional_paths:
    scale = float(os.path.basename(path))
    image = load(path + '.ppm')
    line = max(1, math.floor(scale + 0.5))
    snap = lambda logical: math.floor(logical * scale + 0.5)
    for name, (x, y, w, h) in frames.items():
        left, top, right, bottom = snap(x), snap(y), snap(x + w), snap(y + h)
        sides = {
            'top': ([(px, y) for px in range(x, x + w)],
                    [(X, Y) for X in range(left, right) for Y in range(top, top + line)]),
            'bottom': ([(px, y + h - 1) for px in range(x, x + w)],
                       [(X, Y) for X in range(left, right) for Y in range(bottom - line, bottom)]),
            'left': ([(x, py) for py in range(y, y + h)],
                     [(X, Y) for X in range(left, left + line) for Y in range(top, bottom)]),
            'right': ([(x + w - 1, py) for py in range(y, y + h)],
                      [(X, Y) for X in range(right - line, right) for Y in range(top, bottom)]),
        }
        for side, (logical, device) in sides.items():
            colours = {pixel(one, px, py) for px, py in logical}
            wrong = [(X, Y) for X, Y in device if pixel(image, X, Y) not in colours]
            if wrong:
                failures.append(f'{name} at {scale}: {len(wrong)} of the {len(device)} device '
                                f'pixels of its {side} line are not its colour, the first at {wrong[0]}')

report(failures, f'ok: {which} at scale 2: frames and glyphs in blocks, captions drawn anew; '
                 'whole frames at the fractional scales')
EOF

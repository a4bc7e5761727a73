#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the programs' icons: desktop/art/icons/<program>-<size>.png.

Run it from anywhere after changing a drawing; it rewrites every icon and
needs nothing beyond Python 3. The PNGs it writes are committed: the build
and the install only copy them.

Both icons are a folded paper map with a blue track across it. Hitovia's
track carries red waypoint flags; Partivia's map is cut in two, and at the
larger sizes a pair of scissors does the cutting. Every shape is placed on
whole pixels and drawn without smoothing, in few flat colours and a black
outline, like the buttons' glyphs. Sizes up to 64 are drawn one by one;
128 and 256 are the 64 image with every pixel doubled or quadrupled.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, 'icons')

DRAWN_SIZES = (16, 22, 24, 32, 48, 64)
SCALED_SIZES = {128: 64, 256: 64}

CLEAR = (0, 0, 0, 0)
BLACK = (0, 0, 0, 255)
WHITE = (255, 255, 255, 255)
PAPER_LIGHT = (0xE0, 0xF0, 0xC8, 255)
PAPER_DARK = (0xC0, 0xDC, 0xA0, 255)
TRACK = (0x00, 0x40, 0xFF, 255)
TRACK_DARK = (0x00, 0x00, 0x80, 255)
FLAG = (0xFF, 0x00, 0x00, 255)
FLAG_DARK = (0x80, 0x00, 0x00, 255)
STEEL = (0xC0, 0xC0, 0xC0, 255)
HANDLE = (0xFF, 0x00, 0x00, 255)


class Canvas:
    def __init__(self, size):
        self.size = size
        self.px = [[CLEAR] * size for _ in range(size)]
        self.clip = (0, 0, size - 1, size - 1)

    def put(self, x, y, colour):
        x0, y0, x1, y1 = self.clip
        if x0 <= x <= x1 and y0 <= y <= y1:
            self.px[y][x] = colour

    def rect(self, x0, y0, x1, y1, colour):
        """Fills the rectangle from (x0, y0) to (x1, y1), both included."""
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, colour)

    def frame(self, x0, y0, x1, y1, colour):
        self.rect(x0, y0, x1, y0, colour)
        self.rect(x0, y1, x1, y1, colour)
        self.rect(x0, y0, x0, y1, colour)
        self.rect(x1, y0, x1, y1, colour)

    def pen(self, x, y, width, colour):
        """A square pen of the given width centred on (x, y)."""
        lo = -((width - 1) // 2)
        self.rect(x + lo, y + lo, x + lo + width - 1, y + lo + width - 1, colour)

    def line(self, x0, y0, x1, y1, colour, width=1):
        """Bresenham's line, both ends included."""
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x1 > x0 else -1), (1 if y1 > y0 else -1)
        err = dx + dy
        while True:
            self.pen(x0, y0, width, colour)
            if x0 == x1 and y0 == y1:
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def polyline(self, points, colour, width=1):
        for (x0, y0), (x1, y1) in zip(points, points[1:]):
            self.line(x0, y0, x1, y1, colour, width)

    def polygon(self, points, colour):
        """Fills the pixels whose centres lie inside the polygon."""
        n = len(points)
        for y in range(self.size):
            cy = y + 0.5
            xs = []
            for i in range(n):
                (ax, ay), (bx, by) = points[i], points[(i + 1) % n]
                ax, ay, bx, by = ax + 0.5, ay + 0.5, bx + 0.5, by + 0.5
                if (ay <= cy < by) or (by <= cy < ay):
                    xs.append(ax + (cy - ay) * (bx - ax) / (by - ay))
            xs.sort()
            for a, b in zip(xs[::2], xs[1::2]):
                for x in range(self.size):
                    if a <= x + 0.5 < b:
                        self.put(x, y, colour)

    def outlined_polygon(self, points, fill, outline=BLACK):
        self.polygon(points, fill)
        self.polyline(points + [points[0]], outline)

    def scaled(self, factor):
        big = Canvas(self.size * factor)
        big.px = [[p for p in row for _ in range(factor)]
                  for row in self.px for _ in range(factor)]
        return big

    def save_png(self, path):
        raw = b''.join(b'\x00' + bytes(c for p in row for c in p) for row in self.px)

        def chunk(kind, data):
            crc = zlib.crc32(kind + data) & 0xFFFFFFFF
            return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', crc)

        header = struct.pack('>IIBBBBB', self.size, self.size, 8, 6, 0, 0, 0)
        with open(path, 'wb') as f:
            f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header)
                    + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


# --- the pieces ---------------------------------------------------------------

def folded_map(c, x0, y0, x1, y1, folds):
    """A paper map folded in panels: outline, then panels of alternating
    shade split at the fold columns."""
    edges = [x0] + list(folds) + [x1]
    for i, (a, b) in enumerate(zip(edges, edges[1:])):
        c.rect(a, y0, b, y1, PAPER_DARK if i % 2 else PAPER_LIGHT)
    c.frame(x0, y0, x1, y1, BLACK)


def track(c, points, width, edge):
    """The track: blue, with a dark blue edge around it at the sizes where a
    one-pixel edge does not swamp it."""
    if edge:
        c.polyline(points, TRACK_DARK, width + 2)
    c.polyline(points, TRACK, width)


def flag(c, x, base, height, length, cloth, pole=1):
    """A waypoint flag on a pole standing at (x, base): a pennant pointing
    right, `cloth` pixels tall and `length` long, at the top of the pole."""
    top = base - height + 1
    c.rect(x, top, x + pole - 1, base, BLACK)
    left = x + pole - 1
    tip = (left + length, top + (cloth - 1) // 2)
    shape = [(left, top), tip, (left, top + cloth - 1)]
    c.outlined_polygon(shape, FLAG)


# Small pennants, drawn by hand: column 0 is the pole.
PENNANTS = {
    5: ['##...',
        '#r##.',
        '#rrm#',
        '#m##.',
        '##...'],
    7: ['##.....',
        '#r##...',
        '#rrr##.',
        '#rrrrm#',
        '#rrm##.',
        '#m##...',
        '##.....'],
}
PENNANT_COLOURS = {'#': BLACK, 'r': FLAG, 'm': FLAG_DARK}


def small_flag(c, x, base, height, cloth):
    """A flag on a one-pixel pole standing at (x, base), its pennant one of
    the hand-drawn ones above."""
    top = base - height + 1
    c.rect(x, top, x, base, BLACK)
    for y, row in enumerate(PENNANTS[cloth]):
        for dx, key in enumerate(row):
            if key in PENNANT_COLOURS:
                c.put(x + dx, top + y, PENNANT_COLOURS[key])


# --- Hitovia: a map with a track and waypoint flags -------------------------

# Per size: the map box (left, top, right, bottom) and the columns of its
# folds; the track's corners and width; the flags, each standing on the track
# at (x, base): (x, base, height, length, cloth, pole width) for a drawn
# pennant, (x, base, height, cloth) for a hand-drawn one at the small sizes.
HITOVIA = {
    16: dict(box=(0, 1, 15, 14), folds=(5, 10), width=1,
             track=[(1, 13), (3, 11), (4, 11), (5, 12), (7, 12), (9, 10), (11, 10), (14, 7)],
             flags=[(3, 10, 9, 5), (9, 9, 7, 5)]),
    22: dict(box=(0, 1, 21, 20), folds=(7, 14), width=2,
             track=[(2, 17), (5, 14), (9, 16), (14, 12), (19, 9)],
             flags=[(5, 13, 12, 7), (14, 11, 8, 5)]),
    24: dict(box=(0, 2, 23, 21), folds=(8, 15), width=2,
             track=[(2, 18), (6, 15), (10, 17), (15, 13), (21, 10)],
             flags=[(6, 14, 12, 7), (15, 12, 8, 5)]),
    32: dict(box=(0, 2, 31, 29), folds=(10, 21), width=2,
             track=[(3, 26), (8, 21), (14, 24), (21, 18), (28, 14)],
             flags=[(8, 20, 17, 9, 9, 2), (21, 17, 12, 7, 7, 2)]),
    48: dict(box=(0, 3, 47, 44), folds=(15, 31), width=3,
             track=[(5, 39), (12, 31), (21, 36), (31, 27), (42, 21)],
             flags=[(12, 30, 26, 13, 13, 2), (31, 26, 18, 10, 9, 2)]),
    64: dict(box=(0, 4, 63, 59), folds=(20, 42), width=4,
             track=[(6, 53), (16, 41), (28, 48), (42, 36), (56, 28)],
             flags=[(16, 40, 35, 18, 17, 3), (42, 35, 24, 13, 13, 3)]),
}


def hitovia(size):
    s = HITOVIA[size]
    c = Canvas(size)
    folded_map(c, *s['box'], s['folds'])
    track(c, s['track'], s['width'], edge=size >= 32)
    for f in s['flags']:
        (flag if len(f) == 6 else small_flag)(c, *f)
    return c


# --- Partivia: a map cut in two, the track across both pieces ---------------

# Per size: the two pieces of the map, with their folds and their part of
# the track (the right piece lies a little lower, moved by the cut); the
# scissors' top-left corner and pixel scale, where there is room for them.
PARTIVIA = {
    16: dict(left=(0, 1, 6, 13), right=(9, 2, 15, 14), folds=((3,), (12,)), width=1,
             track=([(1, 11), (2, 11), (3, 10), (4, 10), (5, 9)],
                    [(10, 10), (11, 9), (12, 9), (13, 8), (14, 8)]),
             scissors=None),
    22: dict(left=(0, 1, 9, 19), right=(12, 2, 21, 20), folds=((5,), (17,)), width=2,
             track=([(2, 15), (5, 12), (9, 11)], [(12, 12), (16, 8), (19, 6)]),
             scissors=None),
    24: dict(left=(0, 2, 10, 20), right=(13, 3, 23, 21), folds=((5,), (18,)), width=2,
             track=([(2, 16), (5, 13), (10, 12)], [(13, 13), (17, 9), (21, 7)]),
             scissors=None),
    32: dict(left=(0, 6, 14, 31), right=(18, 8, 31, 31), folds=((7,), (25,)), width=2,
             track=([(2, 26), (7, 21), (15, 19)], [(17, 21), (24, 15), (29, 12)]),
             scissors=(9, 0, 1)),
    48: dict(left=(0, 9, 21, 47), right=(27, 12, 47, 47), folds=((11,), (37,)), width=3,
             track=([(3, 40), (11, 32), (22, 29)], [(26, 32), (35, 23), (44, 18)]),
             scissors=(17, 0, 1)),
    64: dict(left=(0, 12, 28, 63), right=(35, 16, 63, 63), folds=((14,), (49,)), width=4,
             track=([(5, 54), (15, 43), (29, 39)], [(34, 43), (47, 32), (58, 25)]),
             scissors=(17, 0, 2)),
}


# Closed scissors hanging from their finger rings, the blades pointing down
# into the cut.
SCISSORS = [
    '.####.....####.',
    '#rrrr#...#rrrr#',
    '#r..r#...#r..r#',
    '#r..r#...#r..r#',
    '#rrrr#...#rrrr#',
    '.###rr#.#rr###.',
    '....#rr#rr#....',
    '.....#rrr#.....',
    '.....#rgr#.....',
    '....#w#r#s#....',
    '....#ws#ws#....',
    '....#ws#ws#....',
    '....#ws#ws#....',
    '....#ws#ws#....',
    '....#ws#ws#....',
    '....#ws#ws#....',
    '....#ws#ws#....',
    '....#ws#ws#....',
    '.....#s#s#.....',
    '.....#s#s#.....',
    '......#.#......',
]
SCISSORS_COLOURS = {'#': BLACK, 'w': WHITE, 's': STEEL, 'g': (0x80, 0x80, 0x80, 255),
                    'r': HANDLE}


def scissors(c, left, top, scale):
    """The scissors with their top-left corner at (left, top), every pixel
    drawn as a scale-by-scale square."""
    for y, row in enumerate(SCISSORS):
        for x, key in enumerate(row):
            if key in SCISSORS_COLOURS:
                c.rect(left + x * scale, top + y * scale,
                       left + x * scale + scale - 1, top + y * scale + scale - 1,
                       SCISSORS_COLOURS[key])


def partivia(size):
    s = PARTIVIA[size]
    c = Canvas(size)
    for box, folds, points in zip((s['left'], s['right']), s['folds'], s['track']):
        folded_map(c, *box, folds)
        x0, y0, x1, y1 = box
        c.clip = (x0 + 1, y0 + 1, x1 - 1, y1 - 1)
        track(c, points, s['width'], edge=size >= 32)
        c.clip = (0, 0, size - 1, size - 1)
    if s['scissors']:
        scissors(c, *s['scissors'])
    return c


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, draw in (('hitovia', hitovia), ('partivia', partivia)):
        drawn = {size: draw(size) for size in DRAWN_SIZES}
        for size, image in drawn.items():
            image.save_png(os.path.join(OUT, '%s-%d.png' % (name, size)))
        for size, base in SCALED_SIZES.items():
            drawn[base].scaled(size // base).save_png(os.path.join(OUT, '%s-%d.png' % (name, size)))


if __name__ == '__main__':
    main()

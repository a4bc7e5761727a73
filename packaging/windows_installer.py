#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Builds the Windows installer from the Windows zip, the same bytes on every run.

    windows_installer.py INSTALLER VERSION ZIP SOURCE WORK

The installer carries exactly the zip's files, as the zip holds them (text
with Windows line ends), so that both downloads install the same programs.
In WORK it lays out what makensis reads: the files, dated SOURCE_DATE_EPOCH;
the licence page's text (the notices, which open with the GPL in Spanish,
then the GPL itself); the installer's icon, Hitovia's; and the picture of the
first and last pages, both programs' icons; the project's home and fault
tracker, from CMakeLists.txt. SOURCE is the source tree, with
packaging/instalador.nsi, cmake/Release.cmake and the icons in
desktop/art/icons.
"""
import os
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib

BOM = b"\xef\xbb\xbf"
FILES = ["Hitovia.exe", "Partivia.exe", "hitovia.com", "partivia.com", "LÉEME.txt", "LICENSE", "NOTICES.txt"]
ICON_SIZES = [16, 24, 32, 48, 64, 256]
# The Modern UI's picture beside the welcome and finish pages.
WIZARD_SIZE = (164, 314)


def unpack(zip_path, folder, stamp):
    with zipfile.ZipFile(zip_path) as archive:
        names = archive.namelist()
        if sorted(names) != sorted(FILES):
            sys.exit(f"{zip_path} holds {names}, not {FILES}")
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "wb") as out:
                out.write(archive.read(name))
            os.utime(path, (stamp, stamp))


def licence_text(folder):
    def body(name):
        data = open(os.path.join(folder, name), "rb").read()
        return data[len(BOM):] if data.startswith(BOM) else data

    rule = b"\r\n" + b"=" * 72 + b"\r\n\r\n"
    return BOM + body("NOTICES.txt") + rule + body("LICENSE")


def ico(pngs):
    """An .ico whose images are the PNG files themselves, as Windows reads
    them since Vista."""
    header = struct.pack("<HHH", 0, 1, len(pngs))
    entries, images = b"", b""
    offset = len(header) + 16 * len(pngs)
    for size, data in pngs:
        side = size % 256  # 256 is written as 0
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset + len(images))
        images += data
    return header + entries + images


def png_rgba(data):
    """The pixels of an 8-bit RGBA, non-interlaced PNG, as rows of bytes."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        chunk = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunk)
            if (depth, colour, interlace) != (8, 6, 0):
                raise ValueError("not 8-bit RGBA without interlacing")
        elif kind == b"IDAT":
            idat += chunk
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride, rows, previous = width * 4, [], bytearray(width * 4)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - 4] if x >= 4 else 0
            up = previous[x]
            corner = previous[x - 4] if x >= 4 else 0
            if kind == 1:
                line[x] = (line[x] + left) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + up) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                guess = left + up - corner
                pa, pb, pc = abs(guess - left), abs(guess - up), abs(guess - corner)
                line[x] = (line[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        rows.append(bytes(line))
        previous = line
    return width, height, rows


def wizard_bitmap(icons):
    """A 24-bit BMP of the wizard's size, white, with the icons one above
    the other in its middle."""
    width, height = WIZARD_SIZE
    canvas = [bytearray(b"\xff" * (width * 3)) for _ in range(height)]
    sized = [png_rgba(data) for data in icons]
    gap = 24
    top = (height - sum(h for _, h, _ in sized) - gap * (len(sized) - 1)) // 2
    for w, h, rows in sized:
        left = (width - w) // 2
        for y, row in enumerate(rows):
            line = canvas[top + y]
            for x in range(w):
                r, g, b, a = row[4 * x:4 * x + 4]
                blend = lambda c: (c * a + 255 * (255 - a) + 127) // 255
                line[3 * (left + x):3 * (left + x) + 3] = bytes((blend(b), blend(g), blend(r)))
        top += h + gap
    pixels = b"".join(bytes(line) + b"\0" * (-len(line) % 4) for line in reversed(canvas))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 3780, 3780, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(info) + len(pixels), 0, 0, 14 + len(info)) + info + pixels


def main(installer, version, zip_path, source, work):
    stamp = int(os.environ["SOURCE_DATE_EPOCH"])
    files = os.path.join(work, "files")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(files)
    unpack(zip_path, files, stamp)
    icons = os.path.join(source, "desktop", "art", "icons")
    read = lambda name: open(os.path.join(icons, name), "rb").read()
    outputs = {
        "licencia.txt": licence_text(files),
        "instalador.ico": ico([(size, read(f"hitovia-{size}.png")) for size in ICON_SIZES]),
        "asistente.bmp": wizard_bitmap([read("hitovia-64.png"), read("partivia-64.png")]),
    }
    for name, data in outputs.items():
        path = os.path.join(work, name)
        with open(path, "wb") as out:
            out.write(data)
        # makensis keeps the time of every file it packs, the picture too,
        # which the pages unpack when they start.
        os.utime(path, (stamp, stamp))
    # What "Aplicaciones" shows as the size: the installed files, in KiB.
    size_kb = (sum(os.path.getsize(os.path.join(files, name)) for name in FILES) + 1023) // 1024
    # The project's home and fault tracker, as CMakeLists.txt declares them.
    home, bugs = subprocess.run(
        ["cmake", "-DFACTS=links", "-P", os.path.join(source, "cmake", "Release.cmake")],
        check=True, capture_output=True, text=True).stdout.split()
    subprocess.run(
        ["makensis", "-V2", "-INPUTCHARSET", "UTF8",
         f"-DVERSION={version}", f"-DFILES={os.path.abspath(files)}",
         f"-DLICENCE={os.path.abspath(os.path.join(work, 'licencia.txt'))}",
         f"-DICON={os.path.abspath(os.path.join(work, 'instalador.ico'))}",
         f"-DWIZARD={os.path.abspath(os.path.join(work, 'asistente.bmp'))}",
         f"-DSIZE_KB={size_kb}", f"-DOUTFILE={os.path.abspath(installer)}",
         f"-DPROJECT_URL={home}", f"-DBUGS_URL={bugs}",
         os.path.join(source, "packaging", "instalador.nsi")],
        check=True)


if __name__ == "__main__":
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    main(*sys.argv[1:])

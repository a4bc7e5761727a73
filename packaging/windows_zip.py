#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the zip of the Windows programs, the same bytes on every run.

    windows_zip.py ZIP VERSION NAME=PATH...
    windows_zip.py --text FILE VERSION PATH

The second form writes one text file as the zip holds its texts, for the
downloads' page.

Entries go in the order given. A NAME ending in .exe or .com (a program)
is stored as it is;
every other file is UTF-8 text, in which @PROJECT_VERSION@ becomes VERSION,
written with Windows line ends (CR LF), and with a byte-order mark when it
holds anything beyond ASCII, so that Notepad shows its accents. Every entry
is dated SOURCE_DATE_EPOCH, and names beyond ASCII carry the zip's UTF-8
flag, so that Windows shows "LÉEME.txt" as such.
"""
import os
import sys
import time
import zipfile

BOM = b"\xef\xbb\xbf"


def text_bytes(path, version):
    text = open(path, encoding="utf-8").read().replace("@PROJECT_VERSION@", version)
    lines = text.replace("\r\n", "\n").split("\n")
    data = "\r\n".join(lines).encode("utf-8")
    return BOM + data if not data.isascii() else data


def main(zip_path, version, entries):
    # A zip stores local times to two seconds, without a zone: the commit's
    # time in UTC, rounded down to even seconds (the format's resolution).
    stamp = time.gmtime(int(os.environ["SOURCE_DATE_EPOCH"]) & ~1)
    with zipfile.ZipFile(zip_path, "w") as archive:
        for entry in entries:
            name, path = entry.split("=", 1)
            program = name.lower().endswith((".exe", ".com"))
            data = open(path, "rb").read() if program else text_bytes(path, version)
            info = zipfile.ZipInfo(name, date_time=stamp[:6])
            info.create_system = 3  # Unix, so that the modes below are read
            info.external_attr = (0o100755 if program else 0o100644) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data, compresslevel=9)


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "--text":
        with open(sys.argv[2], "wb") as out:
            out.write(text_bytes(sys.argv[4], sys.argv[3]))
        sys.exit(0)
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2], sys.argv[3:])

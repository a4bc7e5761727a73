#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints the text of the message box on screen whose title matches, as a
# screen reader reads it through AT-SPI: the texts of its labels, one a line.
#
#   BoxText.py TITLE-REGEX
#
# The program must run with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 on the same
# D-Bus session bus.
import re
import sys
import time

import pyatspi


def labels(accessible, depth=0):
    texts = []
    for child in accessible:
        if child is None:
            continue
        if child.getRoleName() == "label" and child.name:
            texts.append(child.name)
        elif depth < 3:
            texts += labels(child, depth + 1)
    return texts


def box_text(title):
    for app in pyatspi.Registry.getDesktop(0):
        for window in app or []:
            if window is not None and re.search(title, window.name or ""):
                texts = labels(window)
                if texts:
                    return texts
    return None


def main():
    end = time.monotonic() + 30
    while time.monotonic() < end:
        texts = box_text(sys.argv[1])
        if texts:
            print("\n".join(texts))
            return
        time.sleep(0.2)
    print(f"FAIL: no box '{sys.argv[1]}' with a text", file=sys.stderr)
    sys.exit(1)


if __name__ == "__main__":
    main()

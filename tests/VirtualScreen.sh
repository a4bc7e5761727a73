#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command on a virtual screen of its own, as xvfb-run does, with two
# differences that the tests need:
#
# - The X server picks its display number itself (-displayfd), taking the
#   first free one under its own lock. xvfb-run -a looks for a free number
#   first and starts the server after, so two runs started together (two
#   tests at once, or a test beside a release build's own) can end up on one
#   server, and one loses its screen when the other's ends.
# - The server never resets. Without -noreset it starts afresh each time its
#   last client leaves, and a program or xdotool that connects just then can
#   find no screen at all; a test that starts and ends one program after
#   another meets that moment every time.
#
#   VirtualScreen.sh WIDTHxHEIGHT COMMAND [ARG...]
#
# The command's exit status is this script's.
set -euo pipefail

size=$1
shift
work=$(mktemp -d -t virtual-screen.XXXXXX)
server=
trap '[ -z "$server" ] || { kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; }; rm -rf "$work"' EXIT

# A cookie of our own, as xvfb-run sets one up. The server takes every
# cookie in its file whatever display the entry names, so the entry is
# written before the number is known and named again for the clients after.
export XAUTHORITY=$work/Xauthority
cookie=$(mcookie)
touch "$XAUTHORITY"
xauth add :0 . "$cookie"
mkfifo "$work/display"
Xvfb -displayfd 3 -noreset -nolisten tcp -auth "$XAUTHORITY" -screen 0 "${size}x24" \
    3>"$work/display" 2>"$work/Xvfb.log" &
server=$!
number=
read -r number <"$work/display" || true
if [ -z "$number" ]; then
    cat "$work/Xvfb.log" >&2
    echo "VirtualScreen.sh: the X server did not start" >&2
    exit 1
fi
xauth add ":$number" . "$cookie"
DISPLAY=:$number "$@"

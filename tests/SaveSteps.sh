# SPDX-License-Identifier: GPL-3.0-or-later
# Steps shared by the scripts that check saves through the real programs'
# windows. Source it after XdotoolSteps.sh.

# A track of `2` points (1,100 by default) about 0.4 km apart along a
# meridian, with the header OziExplorer writes.
write_track() {
    awk -v points="${2:-1100}" 'BEGIN {
        printf "OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in Feet\r\nReserved 3\r\n"
        printf "0,2,255,Ida,0,0,2,8421376\r\n%d\r\n", points
        for (i = 0; i < points; i++)  # 0.0036 degrees is 0.4 km
            printf "%.4f,-3.700000,0,2100,45000.%07d,17-03-2023,10:00:00\r\n", 40 + i * 0.0036, i
    }' >"$1"
}

# Run on a virtual screen with a D-Bus session bus of its own
# (VirtualScreen.sh ... dbus-run-session --), where the boxes' texts are read
# as a screen reader reads them.

# Runs `which` (hitovia or partivia) on the track as a person would: starts
# `program...` with the track as its argument, starts the run, answers Yes
# or OK to the first box (Hitovia's question when the waypoint file exists,
# Partivia's announcement of the parts; none when `no_question` is set), and
# leaves. The text of the box that
# ends the run is left in `message`; `after_message`, when set, is run while
# that box is still shown.
#
#   run_on_track which track program...
run_on_track() {
    local which=$1 track=$2 main box
    shift 2
    case $which in
    hitovia) main='Waypoints$' box='^Utilidad para insertar waypoints' ;;
    partivia) main='de Tracks$' box='^Utilidad para dividir tracks' ;;
    esac
    local asks=yes
    [ "$which" = hitovia ] && [ ! -e "${track%.*}.wpt" ] && asks=
    [ -n "${no_question:-}" ] && asks=
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$@" "$track" &
    pid=$!
    if [ "$which" = hitovia ]; then keys_to "$main" alt+g; else keys_to "$main" Return; fi
    if [ -n "$asks" ]; then
        keys_to "$box" Return
        sleep 0.5
    fi
    window "$box" >/dev/null
    message=$(/usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/BoxText.py" "$box") || fail "no text in the box"
    ${after_message:-true}
    keys_to "$box" Return
    gone "$box"
    keys_to "$main" Escape
    finish
}

# Fails unless the last box said `text` (a part of it).
said() {
    case $message in
    *"$1"*) ;;
    *) fail "the box said: $message; expected: $1" ;;
    esac
}

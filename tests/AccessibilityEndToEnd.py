#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# A real program as a screen reader finds it through AT-SPI: its window as a
# frame named by its title, the kind and name of every control of it, and "Salir" pressed through its
# accessible action, which must end the program cleanly. Prints the tree it
# saw.
#
#   AccessibilityEndToEnd.py hitovia|partivia PROGRAM
#
# Run on a virtual screen with a D-Bus session bus of its own (CTest runs it
# on a virtual screen and under dbus-run-session); the accessibility bus and
# registry start on demand.
import os
import subprocess
import sys
import time

import pyatspi

DEADLINE = 30  # seconds for the program to show its window, and to end

FILE_NAME = "Fichero del track:"
CHOOSER = "Seleccionar un track"

# Under the window: the panel with its controls, the run button and Salir.
EXPECTED = {
    "hitovia": {
        "window": "Generación de Waypoints",
        "panel": [
            ("label", "Para que esto funcione hay que indicar dónde está el track y cada cuantos "
                      "kilómetros queremos que inserte un waypoint. Generará un fichero de "
                      "Waypoints con el mismo nombre y en el mismo lugar en que se encuentra el "
                      "Track. ¿Está claro?"),
            ("label", "Insertar un Waypoint cada"),
            ("combo box", "Insertar un Waypoint cada"),
            ("label", "Kilómetros"),
            ("label", FILE_NAME),
            ("text", FILE_NAME),
            ("push button", CHOOSER),
        ],
        "buttons": [("push button", "Generar"), ("push button", "Salir")],
    },
    "partivia": {
        "window": "División de Tracks",
        "panel": [
            ("label", "Para que esto funcione hay que indicar dónde está el track que vamos a "
                      "dividir y el número de puntos que queremos que tenga cada track "
                      "resultante. Luego se pica en dividir y puede ser que con suerte se "
                      "divida ¿Está claro?"),
            ("label", "Nº de puntos de cada track resultante:"),
            ("combo box", "Nº de puntos de cada track resultante:"),
            ("label", FILE_NAME),
            ("text", FILE_NAME),
            ("push button", CHOOSER),
        ],
        "buttons": [("push button", "Dividir"), ("push button", "Salir")],
    },
}


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def wait_for(what, probe):
    end = time.monotonic() + DEADLINE
    while time.monotonic() < end:
        found = probe()
        if found is not None:
            return found
        time.sleep(0.1)
    fail(f"no {what} within {DEADLINE} s")


def application_of(pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def shown_window(app, title):
    for window in app:
        if window is not None and window.name == title and window.childCount > 0:
            return window
    return None


def summary(accessible):
    return (accessible.getRoleName(), accessible.name)


def actions_of(accessible):
    try:
        action = accessible.queryAction()
    except NotImplementedError:
        return {}
    return {action.getName(i): i for i in range(action.nActions)}


def print_tree(accessible, depth=0):
    role, name = summary(accessible)
    details = ""
    if accessible.description:
        details += f" description={accessible.description!r}"
    bindings = {}
    try:
        action = accessible.queryAction()
        bindings = {action.getName(i): action.getKeyBinding(i) for i in range(action.nActions)}
    except NotImplementedError:
        pass
    if bindings:
        details += f" actions={bindings}"
    print(f"{'  ' * depth}{role} {name!r}{details}")
    # The application, its window and the panel; the controls' insides
    # (list items, scroll bars) are Qt's own.
    if depth < 2 or role == "panel":
        for child in accessible:
            print_tree(child, depth + 1)


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in EXPECTED:
        fail("usage: AccessibilityEndToEnd.py hitovia|partivia PROGRAM")
    which, program = sys.argv[1:]
    expected = EXPECTED[which]
    environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    process = subprocess.Popen([program], env=environment)
    try:
        app = wait_for("application on the accessibility bus", lambda: application_of(process.pid))
        window = wait_for(f"window '{expected['window']}'",
                          lambda: shown_window(app, expected["window"]))
        print_tree(app)

        # Announced as a window with its title: a frame (or a dialog), not
        # a filler.
        if window.getRoleName() not in ("frame", "dialog"):
            fail(f"the window '{window.name}' is a {window.getRoleName()}, not a frame or a dialog")

        panels = [child for child in window if child.getRoleName() == "panel"]
        if len(panels) != 1:
            fail(f"{len(panels)} panels in the window")
        seen_panel = sorted(summary(child) for child in panels[0])
        if seen_panel != sorted(expected["panel"]):
            fail(f"the panel holds {seen_panel}, not {sorted(expected['panel'])}")
        seen_window = sorted(summary(child) for child in window if child not in panels)
        if seen_window != sorted(expected["buttons"]):
            fail(f"the window holds {seen_window}, not {sorted(expected['buttons'])}")

        exit_button = next(child for child in window if summary(child) == ("push button", "Salir"))
        press = actions_of(exit_button).get("Press")
        if press is None:
            fail("Salir has no Press action")
        binding = exit_button.queryAction().getKeyBinding(press)
        if binding != "Alt+S":
            fail(f"Salir's shortcut is {binding!r}")
        exit_button.queryAction().doAction(press)
        try:
            code = process.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            fail("the program did not end when Salir was pressed")
        if code != 0:
            fail(f"the program ended with {code}")
        print(f"ok: {which}")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


if __name__ == "__main__":
    main()

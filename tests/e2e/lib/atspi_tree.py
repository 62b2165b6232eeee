#!/usr/bin/env python3
"""Prints what the desktop's accessibility bus (AT-SPI) shows of one program, as JSON.

    atspi_tree.py <application name>

One object: {"found": bool, "nodes": [...]}, each node {"depth", "role", "name",
"states"} in reading order. What the page does not render (a closed dialog, the
hidden tool view) is not in the tree at all; what is scrolled away is, without
the "showing" state.
"""
import json
import sys

import pyatspi

# Deep enough for the web page's tree under the window's widgets.
MAX_DEPTH = 40
WANTED_STATES = {
    pyatspi.STATE_FOCUSED: "focused",
    pyatspi.STATE_FOCUSABLE: "focusable",
    pyatspi.STATE_SHOWING: "showing",
    pyatspi.STATE_PRESSED: "pressed",
    pyatspi.STATE_MODAL: "modal",
}


def states_of(accessible):
    state_set = accessible.getState()
    return [label for state, label in WANTED_STATES.items() if state_set.contains(state)]


def walk(accessible, depth, nodes):
    try:
        states = states_of(accessible)
        node = {
            "depth": depth,
            "role": accessible.getRoleName(),
            "name": accessible.name or "",
            "states": states,
        }
        children = list(accessible) if depth < MAX_DEPTH else []
    except Exception:  # an object that went away while it was read
        return
    nodes.append(node)
    for child in children:
        if child is not None:
            walk(child, depth + 1, nodes)


def main():
    wanted = sys.argv[1]
    desktop = pyatspi.Registry.getDesktop(0)
    nodes = []
    found = False
    for application in desktop:
        if application is None or application.name != wanted:
            continue
        found = True
        walk(application, 0, nodes)
    json.dump({"found": found, "nodes": nodes}, sys.stdout, ensure_ascii=False)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()

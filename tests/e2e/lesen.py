#!/usr/bin/python3
# Reads what a running program shows through the accessibility interface (AT-SPI): every
# visible element of the program with this process id, as one JSON list of
# {rolle, name, text, x, y, breite, hoehe, sichtbar, fokus} (screen coordinates; fokus:
# the element has the keyboard focus). The window tests use it to read the page in the
# real window and to find where to click. Hidden elements are not part of the tree.
#
# `lesen.py <pid> drücken <rolle> <name>` presses the first visible element of that role
# and name (its first action, as a screen reader would), `lesen.py <pid> fokus <rolle>
# <name>` gives it the keyboard focus; the exit status is 0 when it was found and done.
# The window tests act on elements this way because the boxes the web view reports for
# some elements (those in a column that moved in) can lie off the window.
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def knoten(acc, tiefe, aus):
    if acc is None or tiefe > 80 or len(aus) > 20000:
        return
    try:
        zustand = acc.get_state_set()
        if zustand.contains(Atspi.StateType.DEFUNCT):
            return
        eintrag = {"rolle": acc.get_role_name(), "name": acc.get_name() or "", "text": ""}
        schnittstellen = acc.get_interfaces()
        if "Text" in schnittstellen:
            eintrag["text"] = Atspi.Text.get_text(acc, 0, Atspi.Text.get_character_count(acc))
        if "Component" in schnittstellen:
            r = Atspi.Component.get_extents(acc, Atspi.CoordType.SCREEN)
            eintrag.update(x=r.x, y=r.y, breite=r.width, hoehe=r.height)
        eintrag["sichtbar"] = zustand.contains(Atspi.StateType.SHOWING)
        eintrag["fokus"] = zustand.contains(Atspi.StateType.FOCUSED)
        aus.append(eintrag)
        for i in range(acc.get_child_count()):
            knoten(acc.get_child_at_index(i), tiefe + 1, aus)
    except Exception:  # an element that went away while it was read
        return


def programme(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is not None and app.get_process_id() == pid:
                yield app
        except Exception:
            continue


def finden(acc, rolle, name, tiefe=0):
    if acc is None or tiefe > 80:
        return None
    try:
        zustand = acc.get_state_set()
        if zustand.contains(Atspi.StateType.DEFUNCT):
            return None
        if (acc.get_role_name() == rolle and (acc.get_name() or "") == name
                and zustand.contains(Atspi.StateType.SHOWING)):
            return acc
        for i in range(acc.get_child_count()):
            treffer = finden(acc.get_child_at_index(i), rolle, name, tiefe + 1)
            if treffer is not None:
                return treffer
    except Exception:
        return None
    return None


def main():
    pid = int(sys.argv[1])
    if len(sys.argv) == 5:
        tun, rolle, name = sys.argv[2:5]
        for app in programme(pid):
            ziel = finden(app, rolle, name)
            if ziel is None:
                continue
            if tun == "fokus":
                sys.exit(0 if Atspi.Component.grab_focus(ziel) else 1)
            sys.exit(0 if Atspi.Action.do_action(ziel, 0) else 1)
        sys.exit(1)
    aus = []
    for app in programme(pid):
        knoten(app, 0, aus)
    json.dump(aus, sys.stdout, ensure_ascii=False)


main()

#!/usr/bin/python3
"""Reads the program's window through AT-SPI, as a screen reader does.

Usage: a11y_reader.py page | focused | unnamed | role ROLE
  page      prints the name of the tab in front (exits 1 while there is no window)
  focused   prints the role and the name of the object that has the keyboard focus
  unnamed   prints every control of the window that takes the focus but has no name (on the
            page in front, and outside the pages; a table's cells are named by what they hold)
  role      prints the name and the description of every object on screen in the role named
            as AT-SPI names it ("progress bar", "chart"), with its value and range if it has one
"""
import sys

import pyatspi


def window():
    for app in pyatspi.Registry.getDesktop(0):
        if app is None:
            continue
        for top in app:
            if top is not None and top.name == " Quellix Pro 2.2":
                return top
    sys.exit(1)


def showing(node):
    states = node.getState()
    return states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_VISIBLE)


def walk(node, depth=0):
    """What is on screen: a hidden page's controls are left out, its table cells included."""
    if node is None or depth > 40 or not showing(node):
        return
    yield node
    for child in node:
        yield from walk(child, depth + 1)


def main():
    frame = window()
    command = sys.argv[1]
    if command == "page":
        # The tab list is named after the tab in front.
        for node in walk(frame):
            if node.getRole() == pyatspi.ROLE_PAGE_TAB_LIST:
                print(node.name.strip())
                return
        sys.exit(1)
    if command == "focused":
        # The tab in front counts as focused too; a control of the page comes first in the tree.
        for node in walk(frame):
            if node.getState().contains(pyatspi.STATE_FOCUSED):
                print(node.getRoleName(), node.name.strip(), sep="\t")
                return
        sys.exit(1)
    if command == "unnamed":
        for node in walk(frame):
            states = node.getState()
            if (states.contains(pyatspi.STATE_FOCUSABLE) and not node.name.strip()
                    and node.getRole() != pyatspi.ROLE_TABLE_CELL):
                print(node.getRoleName())
        return
    if command == "role" and len(sys.argv) == 3:
        for node in walk(frame):
            if node.getRoleName() != sys.argv[2]:
                continue
            told = [node.name, node.description.replace("\n", " ")]
            try:
                value = node.queryValue()
                told.append("%g in %g..%g" % (value.currentValue, value.minimumValue, value.maximumValue))
            except NotImplementedError:
                pass
            print(*told, sep="\t")
        return
    sys.exit(__doc__)


if __name__ == "__main__":
    main()

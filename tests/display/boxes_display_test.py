#!/usr/bin/python3
"""On a real X display, real clicks on the two option boxes: a press anywhere
in a box's 57 x 17 rectangle toggles that box (the lower box, <tag>, lies over
the upper one where they overlap); only presses outside both boxes reach the
options area, which hands the update site to the desktop's opener (a stand-in
xdg-open here). The boxes' states are read through AT-SPI."""

import os
import sys
import time

import xsession
from xsession import check, wait_until

import atspi
from atspi import Atspi

# The boxes' places in the window at its designed size: Panel4's inside starts
# at (2, 105); " Text" is at 8,0 and "<tag>" at 8,14 in it, each 57 x 17.
TEXT_BOX = (10, 105)
HTML_BOX = (10, 119)

# Each press and the states (Text, HTML) after it. The first three are where
# the upper box used to let the press through to the options area.
PRESSES = [
    ((63, 110), (True, False)),
    ((64, 110), (False, False)),
    ((65, 110), (True, False)),
    ((66, 105), (False, False)),  # the upper box's far corner
    ((10, 118), (True, False)),  # its near corner, above the overlap
    ((65, 134), (True, True)),  # the lower box's right part; checking it checks Text
    ((30, 120), (True, False)),  # the overlap belongs to the lower box
    ((66, 135), (True, True)),  # its far corner
]
# Inside the options area, outside both boxes.
OUTSIDE = [(70, 110), (76, 122), (4, 125), (40, 136)]



def test(session):
    log = session.install_opener()
    bus = atspi.AccessibilityBus(session)
    try:
        run(session, bus, log)
    finally:
        bus.close()


def run(session, bus, log):
    session.start_program()
    app = bus.application(session.app.pid)
    boxes = [atspi.find(app, "check box", " Text"), atspi.find(app, "check box", "<tag>")]
    ox, oy = session.window_origin()
    for box, design in zip(boxes, (TEXT_BOX, HTML_BOX)):
        extents = box.get_extents(Atspi.CoordType.SCREEN)
        got = (extents.x - ox, extents.y - oy)
        check(got == design, "%r is at %r, not %r" % (box.get_name(), got, design))

    def states():
        return tuple(atspi.has_state(box, Atspi.StateType.CHECKED) for box in boxes)

    check(states() == (False, False), "the boxes start as %r" % (states(),))
    for point, after in PRESSES:
        session.click(*point)
        wait_until(lambda: states() == after, 5,
                   "a press at %r to leave the boxes %r (they are %r)" % (point, after, states()))
        time.sleep(0.6)  # the next press is no double-click
        check(len(xsession.opened(log)) == 0, "a press at %r opened the update site" % (point,))

    for count, point in enumerate(OUTSIDE, 1):
        session.click(*point)
        wait_until(lambda: len(xsession.opened(log)) == count, 10,
                   "a press at %r to open the update site" % (point,))
        time.sleep(0.6)
    # An opener started late by an earlier press would show up by now.
    check(len(xsession.opened(log)) == len(OUTSIDE),
          "the update site was opened %d times" % len(xsession.opened(log)))
    check(states() == PRESSES[-1][1], "presses outside the boxes changed them: %r" % (states(),))
    check(session.app.poll() is None, "the program ended early")


if __name__ == "__main__":
    sys.exit(xsession.main(test))

#!/usr/bin/env python3
"""On a real X display: a double-click in the empty upper pane pastes the
clipboard and converts it, leaving the converted text with CR LF on the
clipboard; a double-click on the convert bar of an empty pane paints the pane
lime green, as a screenshot shows, and puts the page skeleton in it."""

import os
import subprocess
import sys
import time

import xsession
from xsession import check, wait_until

PAGE = b"Call 555\nMail a@b.c"
CONVERTED = b"Call &#53;&#53;&#53;\r\nMail a&#64;b&#46;c\r\n"
SKELETON = b'<html><body><font face="verdana" size=-1>\r\n\r\n</font></body></html>'

# Places inside the window at its designed size (418 x 290).
INPUT = (200, 50)
INPUT_BLANK = (200, 92)  # low in the upper pane, below the skeleton's three lines
CONVERT_BAR = (250, 121)
LIME = (0, 255, 0)


def pixel(session, x, y):
    """The colour at (x, y) of the window in a screenshot of the whole screen."""
    shot = os.path.join(session.folder, "screen.png")
    session.run("import", "-window", "root", shot)
    ox, oy = session.window_origin()
    rgb = session.run("convert", shot, "-crop", "1x1+%d+%d" % (ox + x, oy + y), "+repage",
                      "-depth", "8", "rgb:-")
    return tuple(rgb[:3])


def changed_clipboard(session, old):
    return wait_until(lambda: (lambda c: c if c not in (None, old) else None)(session.clipboard()),
                      10, "the clipboard to change")


def test(session):
    session.start_program()
    session.set_clipboard(PAGE)
    wait_until(lambda: session.clipboard() == PAGE, 10, "xclip to own the clipboard")

    # Paste and convert in one double-click.
    session.click(*INPUT, repeat=2)
    got = changed_clipboard(session, PAGE)
    check(got == CONVERTED, "clipboard holds %r, expected %r" % (got, CONVERTED))

    # Empty the pane, then double-click the bar: page mode.
    session.click(*INPUT)
    session.key("ctrl+a")
    session.key("Delete")
    time.sleep(0.3)
    before = pixel(session, *INPUT_BLANK)
    check(before != LIME, "the upper pane is green before page mode")
    session.click(*CONVERT_BAR, repeat=2)
    time.sleep(0.5)
    after = wait_until(lambda: (lambda p: p if p == LIME else None)(pixel(session, *INPUT_BLANK)),
                       10, "the upper pane to turn lime green (it is %r)" % (before,))
    check(after == LIME, "the upper pane is %r, not lime green" % (after,))

    # The skeleton is the pane's text: select it all and copy it.
    session.click(*INPUT)
    session.key("ctrl+a")
    session.key("ctrl+c")
    got = changed_clipboard(session, CONVERTED)
    check(got == SKELETON, "the upper pane holds %r, expected the skeleton" % (got,))
    check(session.app.poll() is None, "the program ended early")


if __name__ == "__main__":
    sys.exit(xsession.main(test))

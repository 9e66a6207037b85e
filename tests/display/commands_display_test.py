#!/usr/bin/env python3
"""On a real X display: a double-click in the result pane saves it through the
real save dialog; a click on the options area hands the update site to the
desktop's opener (a stand-in xdg-open here), a double-click hands it twice; a
double-click in the empty upper pane pastes the clipboard and converts it,
leaving the converted text with CR LF on the clipboard; a double-click on the
convert bar of an empty pane paints the pane lime green, as a screenshot shows,
and puts the page skeleton in it."""

import os
import re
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
OPTIONS_AREA = (76, 122)  # right of the two boxes
OUTPUT = (200, 220)
LIME = (0, 255, 0)


def click(session, x, y, repeat=1):
    """Clicks at (x, y) inside the window. The pointer is moved without waiting
    for the motion to be seen: after a double-click xdotool's wait can take
    many seconds to return."""
    ox, oy = session.window_origin()
    session.run("xdotool", "mousemove", str(ox + x), str(oy + y), "sleep", "0.2", "click",
                "--repeat", str(repeat), "--delay", "80", "1")


def pixel(session, x, y):
    """The colour at (x, y) of the window in a screenshot of the whole screen."""
    shot = os.path.join(session.folder, "screen.png")
    session.run("import", "-window", "root", shot)
    ox, oy = session.window_origin()
    rgb = session.run("convert", shot, "-crop", "1x1+%d+%d" % (ox + x, oy + y), "+repage",
                      "-depth", "8", "rgb:-")
    return tuple(rgb[:3])


def save_help_text(session):
    path = os.path.join(session.folder, "help")
    click(session, *OUTPUT, repeat=2)

    session.save_dialog("the save dialog")
    # The dialog opens in the program's working folder: a bare name is enough.
    session.run("xdotool", "type", "--delay", "20", "help")
    session.key("Return")
    saved = path + ".html"
    wait_until(lambda: os.path.exists(saved), 10, "the saved file " + saved)
    time.sleep(0.3)
    with open(saved, "rb") as f:
        data = f.read()
    lines = data.split(b"\r\n")
    check(len(lines) == 37 and lines[-1] == b"" and b"\n" not in data.replace(b"\r\n", b""),
          "the saved help text is not 36 lines with CR LF: %r" % data[:200])
    check(lines[0] == b"Web page in upper window will be converted so that junk ",
          "the saved file starts with %r" % lines[0])


def test(session):
    log = session.install_opener()
    session.start_program()

    save_help_text(session)

    click(session, *OPTIONS_AREA)
    wait_until(lambda: len(xsession.opened(log)) == 1, 10, "the update site to be opened once")
    click(session, *OPTIONS_AREA, repeat=2)
    wait_until(lambda: len(xsession.opened(log)) == 3, 10, "the update site to be opened twice more")
    time.sleep(0.5)
    sites = xsession.opened(log)
    check(len(sites) == 3 and len(set(sites)) == 1, "the opener was given %r" % sites)
    check(re.fullmatch(r"https://[A-Za-z0-9.-]+", sites[0]), "not a bare https site: %r" % sites[0])

    session.set_clipboard(PAGE)
    wait_until(lambda: session.clipboard() == PAGE, 10, "xclip to own the clipboard")

    # Paste and convert in one double-click.
    click(session, *INPUT, repeat=2)
    got = session.changed_clipboard(PAGE)
    check(got == CONVERTED, "clipboard holds %r, expected %r" % (got, CONVERTED))

    # Empty the pane, then double-click the bar: page mode.
    click(session, *INPUT)
    session.key("ctrl+a")
    session.key("Delete")
    time.sleep(0.3)
    before = pixel(session, *INPUT_BLANK)
    check(before != LIME, "the upper pane is green before page mode")
    click(session, *CONVERT_BAR, repeat=2)
    time.sleep(0.5)
    after = wait_until(lambda: (lambda p: p if p == LIME else None)(pixel(session, *INPUT_BLANK)),
                       10, "the upper pane to turn lime green (it is %r)" % (before,))
    check(after == LIME, "the upper pane is %r, not lime green" % (after,))

    # The skeleton is the pane's text: select it all and copy it.
    click(session, *INPUT)
    session.key("ctrl+a")
    session.key("ctrl+c")
    got = session.changed_clipboard(CONVERTED)
    check(got == SKELETON, "the upper pane holds %r, expected the skeleton" % (got,))
    check(session.app.poll() is None, "the program ended early")


if __name__ == "__main__":
    sys.exit(xsession.main(test))

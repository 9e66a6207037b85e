#!/usr/bin/env python3
"""On a real X display: paste a page into the upper pane with Ctrl+V, click the
convert bar, and find the converted text on the clipboard, byte for byte, while
the program runs; then close the window as a window manager would, and the
program ends with 0."""

import sys
import time

import xsession
from xsession import check, wait_until

PAGE = "Mail jane.doe@example.org \u2014 caf\u00e9 \u00fc \U0001D11E\nCall 555-0123."
CONVERTED = ("Mail jane&#46;doe&#64;example&#46;org \u2014 caf&#233; &#252; \U0001D11E\r\n"
             "Call &#53;&#53;&#53;-&#48;&#49;&#50;&#51;&#46;\r\n")

# Places inside the window at its designed size (418 x 290).
INPUT = (200, 50)
CONVERT_BAR = (250, 121)


def test(session):
    session.start_program()
    page = PAGE.encode("utf-8")
    session.set_clipboard(page)
    wait_until(lambda: session.clipboard() == page, 10, "xclip to own the clipboard")

    session.click(*INPUT)
    session.key("ctrl+v")
    time.sleep(0.5)
    session.click(*CONVERT_BAR)

    expected = CONVERTED.encode("utf-8")
    got = wait_until(lambda: (lambda c: c if c != page else None)(session.clipboard()), 10,
                     "the converted text on the clipboard")
    check(got == expected, "clipboard holds %r, expected %r" % (got, expected))
    check(session.app.poll() is None, "the program ended early")

    session.close_and_expect_exit()


if __name__ == "__main__":
    sys.exit(xsession.main(test))

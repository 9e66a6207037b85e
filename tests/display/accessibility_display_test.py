#!/usr/bin/python3
"""On a real X display with an AT-SPI bus, as a screen reader sees the window:
the convert bar is a button named by its caption whose press action converts;
the options area is a link named after what it does, beside the boxes rather
than around them; the panes say what they hold; every description is its hint
as plain text. The keyboard: Tab goes Input, Text, <tag>, Output; Ctrl+Return
and the keypad's Ctrl+Enter convert from anywhere in the window; Ctrl+S saves
the result through the save dialog."""

import os
import sys
import time

import xsession
from xsession import check, wait_until

import atspi
from atspi import Atspi

CONVERT_BAR = "Click to Convert from Text to HTML"
CONVERT_BAR_HINT = ("Click once to convert text in upper window. Result is saved in clipboard. "
                    "Double-click to add basic web page tags in blank window.")
OPTIONS_AREA = "Look for an update"
OPTIONS_HINT_START = "Click here to look for an update on "
INPUT = "Web text to convert"
INPUT_HINT = ("Paste web text or double click for automatic conversion. If window is green, "
              "double-click will enter <p> tag.")
OUTPUT = "Result"
OUTPUT_HINT = ("Result window is automatically saved in clipboard. Double click to save result "
               "to file.")
BOXES = {" Text": "If checked, alpha characters will be converted in addition to numbers.",
         "<tag>": "If checked, information inside tags will be converted."}

PAGE_ONE = "Mail a@b.c"
CONVERTED_ONE = "Mail a&#64;b&#46;c"
PAGE_TWO = "Call 555"
CONVERTED_TWO = "Call &#53;&#53;&#53;"
INPUT_PLACE = (200, 50)  # inside the upper pane at the designed size


def check_tree(app):
    bar = atspi.find(app, atspi.BUTTON, CONVERT_BAR)
    check(bar.get_description() == CONVERT_BAR_HINT, "the bar: " + atspi.describe(bar))
    check(any(a.lower() in ("press", "click") for a in atspi.actions(bar)),
          "the bar has no press action: " + atspi.describe(bar))

    options = atspi.find(app, "link", OPTIONS_AREA)
    description = options.get_description()
    check(description.startswith(OPTIONS_HINT_START) and description.endswith(".")
          and "<" not in description, "the options area: " + atspi.describe(options))
    # A screen reader reads what a link holds as part of the link.
    check(options.get_child_count() == 0, "the link holds other parts:\n" + atspi.tree(options))

    panes = {}
    for name, hint in ((INPUT, INPUT_HINT), (OUTPUT, OUTPUT_HINT)):
        panes[name] = atspi.find(app, "text", name)
        check(panes[name].get_description() == hint, "a pane: " + atspi.describe(panes[name]))
    boxes = {}
    for name, hint in BOXES.items():
        boxes[name] = atspi.find(app, "check box", name)
        check(boxes[name].get_description() == hint, "a box: " + atspi.describe(boxes[name]))
    return bar, panes, boxes


def set_input(session, pane, text):
    check(pane.set_text_contents(text), "the upper pane refused its text")
    wait_until(lambda: atspi.text_of(pane) == text, 10, "the upper pane to hold %r" % text)


def focused(app):
    """The name of the part that has the keyboard focus (a pane's inner
    viewport shows as focused too, but cannot take the focus itself)."""
    found = [a for a in atspi.walk(app) if atspi.has_state(a, Atspi.StateType.FOCUSED)
             and atspi.has_state(a, Atspi.StateType.FOCUSABLE)]
    return found[0].get_name() if len(found) == 1 else [a.get_name() for a in found]


def test(session):
    bus = atspi.AccessibilityBus(session)
    try:
        run(session, bus)
    finally:
        bus.close()


def run(session, bus):
    session.start_program()
    app = bus.application(session.app.pid)
    print(atspi.tree(app))
    bar, panes, boxes = check_tree(app)
    check(not atspi.has_state(boxes[" Text"], Atspi.StateType.CHECKED), "Text starts checked")

    # The bar's action converts: the result in Output and on the clipboard.
    set_input(session, panes[INPUT], PAGE_ONE)
    atspi.do_action(bar, "press", "click")
    wait_until(lambda: CONVERTED_ONE in atspi.text_of(panes[OUTPUT]), 10,
               "the press action to convert")
    check(atspi.text_of(panes[OUTPUT]) == CONVERTED_ONE + "\n10 characters\n",
          "Output holds %r" % atspi.text_of(panes[OUTPUT]))
    wait_until(lambda: session.clipboard() == (CONVERTED_ONE + "\r\n").encode(), 10,
               "the converted text on the clipboard")

    # Tab order from the upper pane. Without a window manager the window is
    # active only once it has the input focus.
    session.run("xdotool", "windowfocus", "--sync", session.window)
    session.click(*INPUT_PLACE)
    wait_until(lambda: focused(app) == INPUT, 10, "the focus in the upper pane")
    for expected in (" Text", "<tag>", OUTPUT):
        session.key("Tab")
        wait_until(lambda: focused(app) == expected, 5,
                   "Tab to reach %r (the focus is on %r)" % (expected, focused(app)))

    # The keypad's Ctrl+Enter in Output, Ctrl+Return in the upper pane.
    for place, keys, page, converted in ((OUTPUT, "ctrl+KP_Enter", PAGE_TWO, CONVERTED_TWO),
                                         (INPUT, "ctrl+Return", PAGE_ONE, CONVERTED_ONE)):
        if place == INPUT:
            session.click(*INPUT_PLACE)
        wait_until(lambda: focused(app) == place, 10, "the focus in " + place)
        set_input(session, panes[INPUT], page)
        session.key(keys)
        wait_until(lambda: atspi.text_of(panes[OUTPUT]).startswith(converted + "\n"), 10,
                   "%s in %s to convert" % (keys, place))
        check(atspi.text_of(panes[INPUT]) == page,
              "%s changed the upper pane: %r" % (keys, atspi.text_of(panes[INPUT])))

    # Ctrl+S: the save dialog, and the result in the file.
    session.key("ctrl+s")

    session.save_dialog("Ctrl+S to open the save dialog")
    session.run("xdotool", "type", "--delay", "20", "result")
    session.key("Return")
    saved = os.path.join(session.folder, "result.html")
    wait_until(lambda: os.path.exists(saved) and os.path.getsize(saved) > 0, 10, saved)
    time.sleep(0.3)
    with open(saved, "rb") as f:
        data = f.read()
    check(data.startswith((CONVERTED_ONE + "\r\n").encode()), "saved %r" % data)

    check(session.app.poll() is None, "the program ended early")
    session.close_and_expect_exit()


if __name__ == "__main__":
    sys.exit(xsession.main(test))

#!/usr/bin/python3
"""The window on today's desktops, each case in a session of its own on a real
X display:
- first run at a scale factor: the whole window on a small screen;
- a screen reader: the window is a frame, the splitter has a name, the bar's
  actions tell their keys, a conversion from the keyboard is announced, and
  the page skeleton and the paragraph mark come from the keyboard;
- the user's language: under a German locale the window's texts and the save
  dialog's buttons are German (the panes' context menu, which AT-SPI does not
  list, in tests/window/language_test.cpp);
- files on the command line: a missing one is named in the error box and the
  readable one still loads."""

import os
import sys
import time

import xsession
from xsession import Failure, check, wait_until

import atspi
from atspi import Atspi, GLib

SKELETON = '<html><body><font face="verdana" size=-1>\n\n</font></body></html>'
SPLITTER = "Divider between the text and the result"
INPUT = "Web text to convert"
OUTPUT = "Result"


def geometry(session):
    out = session.run("xdotool", "getwindowgeometry", "--shell", session.window).decode()
    values = dict(line.split("=", 1) for line in out.split())
    return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))


def first_run_on_screen(program, size, scale):
    """The design's place runs off these screens at these scales."""
    session = xsession.XSession(program, size="%sx24" % size)
    try:
        session.env["QT_SCALE_FACTOR"] = scale
        session.start_program()
        width, height = (int(n) for n in size.split("x"))
        x, y, w, h = geometry(session)
        print("  %s at %s: window at %d,%d size %dx%d" % (size, scale, x, y, w, h))
        check(x >= 0 and y >= 0 and x + w <= width and y + h <= height,
              "at scale %s the window %r is not all on the %s screen" % (scale, (x, y, w, h),
                                                                          size))
        session.close_and_expect_exit()
    finally:
        session.close()


def pump():
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def key_bindings(accessible):
    return [Atspi.Action.get_key_binding(accessible, i)
            for i in range(accessible.get_n_actions())]


def screen_reader(session, bus):
    heard = []

    def on_event(event):
        text = event.any_data if isinstance(event.any_data, str) else ""
        if not text:
            try:
                text = event.source.get_name()
            except GLib.Error:
                text = ""
        heard.append((event.type, text))

    listener = Atspi.EventListener.new(on_event)
    for kind in ("object:announcement", "object:property-change:accessible-name"):
        listener.register(kind)

    session.start_program()
    app = bus.application(session.app.pid)
    frame = app.get_child_at_index(0)
    check(frame.get_role_name() == "frame", "the window: " + atspi.describe(frame))
    check(any(a.get_name() == SPLITTER for a in atspi.walk(app)),
          "no part is named %r:\n%s" % (SPLITTER, atspi.tree(app)))
    bar = atspi.find(app, atspi.BUTTON, "Click to Convert from Text to HTML")
    bindings = key_bindings(bar)
    check(any("Return" in b for b in bindings) and len(bindings) >= 2,
          "the bar's actions tell no keys: %r %s" % (bindings, atspi.describe(bar)))

    # Ctrl+Return converts and says so.
    panes = {name: atspi.find(app, "text", name) for name in (INPUT, OUTPUT)}
    session.run("xdotool", "windowfocus", "--sync", session.window)
    session.click(200, 50)
    check(panes[INPUT].set_text_contents("Mail a@b.c"), "the upper pane refused its text")
    session.key("ctrl+Return")
    sentence = "10 characters converted; the result is on the clipboard"
    wait_until(lambda: (pump(), any(text == sentence for _, text in heard))[1], 10,
               "the announcement %r (heard %r)" % (sentence, heard))
    print("  heard:", [e for e in heard if e[1] == sentence])

    # The page skeleton from the keyboard on an empty pane, then a
    # paragraph mark at the caret.
    check(panes[INPUT].set_text_contents(""), "the upper pane kept its text")
    session.click(200, 50)
    session.key("ctrl+shift+Return")
    wait_until(lambda: atspi.text_of(panes[INPUT]) == SKELETON, 10,
               "the skeleton (the pane holds %r)" % atspi.text_of(panes[INPUT]))
    session.key("ctrl+shift+Return")
    wait_until(lambda: atspi.text_of(panes[INPUT]).count("<p>") == 1, 10,
               "a paragraph mark (the pane holds %r)" % atspi.text_of(panes[INPUT]))
    check(atspi.text_of(panes[INPUT]).replace("<p>", "") == SKELETON,
          "the pane holds %r" % atspi.text_of(panes[INPUT]))
    listener.deregister("object:announcement")
    listener.deregister("object:property-change:accessible-name")
    session.close_and_expect_exit()


def german(session, bus):
    english = dict(session.env)
    for name in ("LC_ALL", "LC_MESSAGES", "LANGUAGE"):
        session.env.pop(name, None)
    session.env["LANG"] = "de_DE.UTF-8"
    try:
        session.start_program()
        app = bus.application(session.app.pid)
        atspi.find(app, atspi.BUTTON, "Klicken, um Text in HTML umzuwandeln")
        output = atspi.find(app, "text", "Ergebnis")
        check(atspi.text_of(output).startswith("Die Webseite im oberen Fenster"),
              "the help text: %r" % atspi.text_of(output)[:80])

        session.run("xdotool", "windowfocus", "--sync", session.window)
        # The save dialog's buttons.
        session.key("ctrl+s")

        def dialog_buttons():
            names = [a.get_name() for a in atspi.walk(app) if a.get_role_name() in atspi.BUTTON]
            return names if "Abbrechen" in names else None

        buttons = wait_until(dialog_buttons, 20, "the save dialog's German buttons")
        print("  save dialog:", [b for b in buttons if b])
        check("Speichern" in buttons, "the save dialog's buttons: %r" % buttons)
        session.key("Escape")
        session.close_and_expect_exit()
    finally:
        session.env = english


def two_files_one_missing(session, bus):
    good = os.path.join(session.folder, "good.html")
    with open(good, "w") as f:
        f.write("<p>good</p>")
    missing = os.path.join(session.folder, "missing.html")
    session.start_program(good, missing)
    app = bus.application(session.app.pid)

    def box_text():
        texts = [a.get_name() for a in atspi.walk(app) if a.get_role_name() == "label"]
        return next((t for t in texts if "missing.html" in t), None)

    text = wait_until(box_text, 10, "the box that names the missing file")
    check(text == "Cannot open file %s: No such file or directory." % missing,
          "the box says %r" % text)
    check(atspi.text_of(atspi.find(app, "text", INPUT)) == "<p>good</p>",
          "the readable file did not load")
    session.key("Return")
    wait_until(lambda: box_text() is None, 10, "the box to close")
    session.close_and_expect_exit()


def with_screen_reader(program):
    """The cases that read the window through AT-SPI, one program after
    another on one session and one accessibility bus."""
    session = xsession.XSession(program)
    try:
        bus = atspi.AccessibilityBus(session)
        try:
            for case in (screen_reader, german, two_files_one_missing):
                print(case.__name__)
                case(session, bus)
        finally:
            bus.close()
    finally:
        session.close()


def main():
    if len(sys.argv) != 2:
        print("usage: %s PROGRAM" % sys.argv[0], file=sys.stderr)
        return 2
    program = sys.argv[1]
    cases = [("first run at 1.5 on 1280x800", lambda: first_run_on_screen(program, "1280x800",
                                                                          "1.5")),
             ("first run at 2 on 1920x1080", lambda: first_run_on_screen(program, "1920x1080",
                                                                         "2")),
             ("the rest", lambda: with_screen_reader(program))]
    failed = 0
    for name, case in cases:
        print(name)
        try:
            case()
        except (Failure, OSError, GLib.Error) as error:
            print("FAIL:", name + ":", error, file=sys.stderr)
            failed += 1
    if failed:
        return 1
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())

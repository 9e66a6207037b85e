#!/usr/bin/env python3
"""On a real X display, the settings file beside the program:
1. a first run without a file, closed gracefully, writes the six keys with the
   designed place and size;
2. a file with html ch=1, width=0x1F4 and a section of the user's own starts
   the window 500 pixels wide with both boxes checked (the close writes them
   back as 1), and the user's section is still there after the close;
3. SIGTERM, SIGINT and SIGHUP close the window as its close button does: the
   settings are stored and the program exits with 0;
4. a stored size far beyond the screen gives a window that fits on it, and
   that size is what the close stores;
5. under a window manager (openbox), ten runs opened and closed without
   touching the window leave the file's numbers as they were: the outer size
   kept in the file does not grow by the frame, nor the place move."""

import os
import re
import signal
import subprocess
import sys
import tempfile
import time

import xsession
from xsession import check, wait_until

DESIGNED = {"left": "220", "top": "351", "width": "426", "height": "315"}


def settings_path(session):
    return os.path.join(session.folder, "quorvel.ini")


def read_settings(session):
    with open(settings_path(session), "rb") as f:
        return f.read()


def keys(data):
    """{"section/key": value} of a file's key lines."""
    found = {}
    section = None
    for line in data.decode("cp1252").split("\r\n"):
        header = re.fullmatch(r"\[(.*)\]", line)
        if header:
            section = header.group(1)
        elif "=" in line and section is not None:
            name, value = line.split("=", 1)
            found.setdefault(section + "/" + name, value)
    return found


def run_once(session, settle=0.7):
    """Starts the program, lets it settle, closes it gracefully."""
    session.start_program()
    time.sleep(settle)
    check(session.app.poll() is None, "the program ended early")
    geometry = session.run("xdotool", "getwindowgeometry", "--shell", session.window).decode()
    session.close_and_expect_exit()
    return dict(line.split("=", 1) for line in geometry.split())


def first_run(session):
    check(not os.path.exists(settings_path(session)), "a settings file before the first run")
    run_once(session)
    data = read_settings(session)
    expected = (b"[window]\r\nleft=220\r\ntop=351\r\nwidth=426\r\nheight=315\r\n"
                b"[text]\r\nch=0\r\n[html]\r\nch=0\r\n")
    check(data == expected, "first close wrote %r, expected %r" % (data, expected))


def stored_options(session):
    mine = b"; kept by hand\r\n[mine]\r\ncolour=blue\r\n\r\n"
    with open(settings_path(session), "wb") as f:
        f.write(mine + b"[window]\r\nwidth=0x1F4\r\n[html]\r\nch=1\r\n")
    geometry = run_once(session)
    check(geometry["WIDTH"] == "500", "the window is %s pixels wide, not 500" % geometry["WIDTH"])
    data = read_settings(session)
    check(data.startswith(mine), "the user's own section was lost: %r" % data)
    found = keys(data)
    check(found["window/width"] == "500", "width written as %r" % found["window/width"])
    check(found["text/ch"] == "1" and found["html/ch"] == "1",
          "both boxes should start checked: %r" % data)


def ending_signals_store_the_settings(session):
    """SIGTERM (a logout), SIGINT (Ctrl+C in the terminal) and SIGHUP close the
    window as its close button does: the settings are stored, the exit is
    clean."""
    for name in ("SIGTERM", "SIGINT", "SIGHUP"):
        with open(settings_path(session), "wb") as f:
            f.write(b"[html]\r\nch=1\r\n")
        session.start_program()
        time.sleep(0.7)
        check(session.app.poll() is None, "the program ended early")
        session.app.send_signal(getattr(signal, name))
        code = session.wait_program_exit()
        check(code == 0, "after %s the program exited with %d" % (name, code))
        found = keys(read_settings(session))
        check(found.get("window/width") == "426" and found.get("text/ch") == "1",
              "after %s the settings were not stored: %r" % (name, found))


def huge_size_is_brought_within_the_screen(session):
    """A stored size far beyond the screen (1024 x 768 here) gives a window that
    fits on it, title bar included, and that size is what the close stores."""
    with open(settings_path(session), "wb") as f:
        f.write(b"[window]\r\nwidth=99999999\r\nheight=99999999\r\n")
    geometry = run_once(session)
    placed = [int(geometry[k]) for k in ("X", "Y", "WIDTH", "HEIGHT")]
    check(placed == [0, 0, 1024, 768], "the window was placed at %r" % placed)
    found = keys(read_settings(session))
    stored = [found["window/" + k] for k in ("left", "top", "width", "height")]
    check(stored == ["0", "0", "1024", "768"], "the close stored %r" % stored)


def start_openbox(session):
    marker = os.path.join(session.folder, "openbox-ready")
    wm = subprocess.Popen(["openbox", "--sm-disable", "--startup", "touch " + marker],
                          env=session.env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
    wait_until(lambda: os.path.exists(marker), 20, "openbox to start")
    return wm


def no_drift(session):
    os.remove(settings_path(session))
    wm = start_openbox(session)
    try:
        run_once(session, settle=1.0)
        first = read_settings(session)
        found = keys(first)
        for name, value in DESIGNED.items():
            check(found["window/" + name] == value,
                  "under a window manager the first close wrote %s=%s, expected %s" %
                  (name, found["window/" + name], value))
        for round in range(1, 11):
            run_once(session, settle=1.0)
            data = read_settings(session)
            check(data == first, "round %d changed the file:\n%r\nto\n%r" % (round, first, data))
    finally:
        wm.terminate()
        wm.wait(timeout=10)


def test(session):
    first_run(session)
    stored_options(session)
    ending_signals_store_the_settings(session)
    huge_size_is_brought_within_the_screen(session)
    no_drift(session)


if __name__ == "__main__":
    sys.exit(xsession.main(test))

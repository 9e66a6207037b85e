#!/usr/bin/env python3
"""A private X display for the display tests and the scripts that show the
window: Xvfb on a free display number, and a window asked to close as a window
manager's close button asks it.

Xvfb picks its display number itself (-displayfd), so that any number of them
run side by side, and runs with -noreset: by default it resets whenever its
last client leaves, and a program connecting during the reset fails to start.

From Python: start_xvfb() and close_window(). From a shell script:
  xdisplay.py start LOG      starts Xvfb, its output going to LOG; prints
                             "DISPLAY PID" (such as ":5 1234") and leaves it
                             running: stop it with kill PID
  xdisplay.py close WINDOW   sends the window (an X window id on $DISPLAY) the
                             WM_DELETE_WINDOW message
"""

import ctypes
import ctypes.util
import os
import select
import subprocess
import sys
import time


class Failure(Exception):
    pass


def start_xvfb(size="1024x768x24", output=subprocess.DEVNULL, timeout=15):
    """Starts Xvfb with one screen of size at 96 dots per inch; returns its
    process and its display name (":N") once it takes clients."""
    read_end, write_end = os.pipe()
    try:
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", size, "-dpi", "96",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=output, stderr=output)
    except OSError as error:
        os.close(read_end)
        os.close(write_end)
        raise Failure("Xvfb cannot run: %s (Debian package xvfb)" % error)
    os.close(write_end)
    try:
        number = b""
        deadline = time.monotonic() + timeout
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([read_end], [], [], left)[0]:
                raise Failure("Xvfb did not start")
            chunk = os.read(read_end, 16)
            if not chunk:
                raise Failure("Xvfb ended before it was ready")
            number += chunk
    except Failure:
        xvfb.kill()
        xvfb.wait()
        raise
    finally:
        os.close(read_end)
    return xvfb, ":" + number.decode().strip()


def close_window(display, window):
    """Asks window (an X window id) on display to close: the WM_DELETE_WINDOW
    message that a window manager's close button sends."""
    x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class XEvent(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        raise Failure("cannot open " + display)
    try:
        event = XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.display = connection
        event.xclient.window = int(window)
        event.xclient.message_type = x11.XInternAtom(connection, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        if not x11.XSendEvent(connection, int(window), 0, 0, ctypes.byref(event)):
            raise Failure("XSendEvent failed")
        x11.XFlush(connection)
    finally:
        x11.XCloseDisplay(connection)


def main(args):
    try:
        if len(args) == 2 and args[0] == "start":
            with open(args[1], "ab") as log:
                xvfb, display = start_xvfb(output=log)
            print(display, xvfb.pid, flush=True)
            return 0
        if len(args) == 2 and args[0] == "close":
            close_window(os.environ.get("DISPLAY", ""), args[1])
            return 0
    except Failure as error:
        print("xdisplay.py:", error, file=sys.stderr)
        return 1
    print("usage: xdisplay.py start LOG | close WINDOW", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

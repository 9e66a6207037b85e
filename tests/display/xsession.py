"""A private X display for the display tests: Xvfb on a free display number
(-displayfd), the program started on it, xdotool for input, xclip for the
clipboard, and a graceful close through WM_DELETE_WINDOW. No window manager.
Xvfb runs with -noreset: by default it resets whenever its last client leaves,
and a program connecting during the reset fails to start."""

import ctypes
import ctypes.util
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.05)


class XSession:
    """Xvfb and, inside it, one copy of the program in a folder of its own (the
    program keeps its settings file beside itself)."""

    def __init__(self, program, size="1024x768x24"):
        for tool in ("Xvfb", "xdotool", "xclip"):
            if shutil.which(tool) is None:
                raise Failure(tool + " is missing (Debian packages xvfb, xdotool, xclip)")
        self.folder = tempfile.mkdtemp(prefix="quillaby-display-")
        self.program = os.path.join(self.folder, "quillaby")
        shutil.copy2(program, self.program)
        self.app = None
        self.window = None
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", size, "-dpi", "96",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 15
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline:
                self.close()
                raise Failure("Xvfb did not start")
            chunk = os.read(read_end, 16)
            if not chunk:
                self.close()
                raise Failure("Xvfb ended before it was ready")
            number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display, QT_QPA_PLATFORM="xcb")
        self.env.pop("WAYLAND_DISPLAY", None)

    def run(self, *args, input=None):
        return subprocess.run(list(args), env=self.env, input=input, capture_output=True,
                              timeout=20, check=True).stdout

    def start_program(self, *args):
        self.app = subprocess.Popen([self.program, *args], cwd=self.folder, env=self.env,
                                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT)

        def find():
            result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Quillaby$"],
                                    env=self.env, capture_output=True)
            ids = result.stdout.split()
            return ids[0].decode() if ids else None

        self.window = wait_until(find, 20, "the Quillaby window")
        time.sleep(0.5)  # let it lay out and paint
        return self.window

    def window_origin(self):
        out = self.run("xdotool", "getwindowgeometry", "--shell", self.window).decode()
        values = dict(line.split("=", 1) for line in out.split())
        return int(values["X"]), int(values["Y"])

    def click(self, x, y, repeat=1):
        """Clicks at (x, y) inside the window."""
        ox, oy = self.window_origin()
        self.run("xdotool", "mousemove", "--sync", str(ox + x), str(oy + y))
        self.run("xdotool", "click", "--repeat", str(repeat), "--delay", "80", "1")

    def key(self, keys):
        self.run("xdotool", "key", "--clearmodifiers", keys)

    def set_clipboard(self, data):
        # xclip forks and serves the selection until another program takes it:
        # its output must not be a pipe that we wait on.
        subprocess.run(["xclip", "-selection", "clipboard", "-t", "UTF8_STRING", "-i"],
                       env=self.env, input=data, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=20, check=True)

    def clipboard(self):
        result = subprocess.run(["xclip", "-selection", "clipboard", "-t", "UTF8_STRING", "-o"],
                                env=self.env, capture_output=True, timeout=20)
        return result.stdout if result.returncode == 0 else None

    def close_window(self):
        """Asks the window to close, as a window manager's close button does."""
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

        display = x11.XOpenDisplay(self.display.encode())
        check(display, "cannot open " + self.display)
        try:
            event = XEvent()
            event.xclient.type = 33  # ClientMessage
            event.xclient.display = display
            event.xclient.window = int(self.window)
            event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
            event.xclient.format = 32
            event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
            event.xclient.data[1] = 0  # CurrentTime
            check(x11.XSendEvent(display, int(self.window), 0, 0, ctypes.byref(event)),
                  "XSendEvent failed")
            x11.XFlush(display)
        finally:
            x11.XCloseDisplay(display)

    def wait_program_exit(self, timeout=20):
        try:
            return self.app.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end after its window was closed")

    def program_output(self):
        if self.app is None or self.app.stdout is None:
            return ""
        if self.app.poll() is None:
            return "(still running)"
        return self.app.stdout.read().decode(errors="replace")

    def close(self):
        if self.app is not None and self.app.poll() is None:
            self.app.kill()
            self.app.wait()
        if self.xvfb.poll() is None:
            self.xvfb.send_signal(signal.SIGTERM)
            try:
                self.xvfb.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
                self.xvfb.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


def main(test):
    """Runs test(session) with a fresh session: exit 0 on success, 1 on failure."""
    if len(sys.argv) != 2:
        print("usage: %s PROGRAM" % sys.argv[0], file=sys.stderr)
        return 2
    session = None
    try:
        session = XSession(sys.argv[1])
        test(session)
    except (Failure, subprocess.SubprocessError) as error:
        print("FAIL:", error, file=sys.stderr)
        if session is not None:
            print(session.program_output(), file=sys.stderr)
        return 1
    finally:
        if session is not None:
            session.close()
    print("PASS")
    return 0

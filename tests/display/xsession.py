"""A private X display for the display tests (scripts/xdisplay.py), the
program started on it, xdotool for input, xclip for the clipboard, and a
graceful close through WM_DELETE_WINDOW. No window manager."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "scripts"))
import xdisplay  # noqa: E402 (found through the path above)
from xdisplay import Failure  # noqa: E402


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


def opened(log):
    """The addresses the stand-in opener was given, one a line."""
    try:
        with open(log) as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []


def default_signals():
    """In the program's process before it starts: the ending signals take
    their default action, as in a program started from a terminal, whatever
    the test runner ignores."""
    for number in (signal.SIGINT, signal.SIGHUP, signal.SIGTERM):
        signal.signal(number, signal.SIG_DFL)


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
        self.xvfb = None
        try:
            self.xvfb, self.display = xdisplay.start_xvfb(size)
        except Failure:
            self.close()
            raise
        self.env = dict(os.environ, DISPLAY=self.display, QT_QPA_PLATFORM="xcb")
        self.env.pop("WAYLAND_DISPLAY", None)

    def run(self, *args, input=None):
        return subprocess.run(list(args), env=self.env, input=input, capture_output=True,
                              timeout=20, check=True).stdout

    def start_program(self, *args):
        self.app = subprocess.Popen([self.program, *args], cwd=self.folder, env=self.env,
                                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                    preexec_fn=default_signals)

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

    def changed_clipboard(self, old):
        """Waits until the clipboard holds something other than old, and
        returns it."""
        return wait_until(lambda: (lambda c: c if c not in (None, old) else None)(self.clipboard()),
                          10, "the clipboard to change")

    def install_opener(self):
        """Puts a stand-in for xdg-open first on the program's PATH; it notes
        each address it is given on a line of its own in the file whose path
        this returns (read it with opened())."""
        folder = os.path.join(self.folder, "bin")
        os.mkdir(folder)
        log = os.path.join(folder, "opened.log")
        opener = os.path.join(folder, "xdg-open")
        with open(opener, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$*" >> "%s"\n' % log)
        os.chmod(opener, 0o755)
        self.env["PATH"] = folder + os.pathsep + self.env.get("PATH", "")
        return log

    def save_dialog(self, what):
        """Waits for the visible "Save As" dialog, gives it the input focus and
        returns its window."""
        def find():
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Save As$"],
                                   env=self.env, capture_output=True)
            ids = found.stdout.split()
            return ids[0].decode() if ids else None

        box = wait_until(find, 20, what)
        self.run("xdotool", "windowfocus", "--sync", box)
        return box

    def close_window(self):
        """Asks the window to close, as a window manager's close button does."""
        xdisplay.close_window(self.display, self.window)

    def wait_program_exit(self, timeout=20):
        try:
            return self.app.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end after its window was closed")

    def close_and_expect_exit(self):
        """Closes the window and requires the program to end with status 0."""
        self.close_window()
        code = self.wait_program_exit()
        check(code == 0, "the program exited with %d" % code)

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
        if self.xvfb is not None and self.xvfb.poll() is None:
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

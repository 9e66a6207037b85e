#!/usr/bin/env python3
"""The window in Wayland sessions, under weston started here with a private
runtime folder, and no X display in reach:

1. a headless weston: the program, started with a file as a desktop starts it,
   connects as a Wayland client and shows its window (titled "Quillaby"); the
   window test program (wayland_window_test.cpp) shows, converts and closes
   the window there, keeping the stored place and storing the size;
2. a headless weston of 1280 x 800 at scale factor 1.5 in German: the
   window test's first run fits the output, its texts and Qt's in German;
3. weston nested in Xvfb (its X11 backend), which gives the session a seat, so
   that a client may own the selection: the same window test, whose converted
   text must then be on the clipboard.

After each window test, wl-paste reads the clipboard, and the script says
what the compositor allowed.

Usage: wayland_display_test.py PROGRAM WINDOW-TEST"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from xsession import Failure, check, wait_until, xdisplay

# An object's number in libwayland's WAYLAND_DEBUG trace: "wl_surface@12" up
# to libwayland 1.22 (Debian 12), "wl_surface#12" since 1.23 (Debian 13).
OBJECT_ID = r"[@#]\d+"

# What the window test converts, as the clipboard holds it.
CONVERTED = b"Mail jane&#64;example&#46;org\r\n"


class Weston:
    """weston with the given backend options, its socket in a runtime folder of
    its own; env is what a client of it needs."""

    def __init__(self, backend, extra_env=None):
        if shutil.which("weston") is None:
            raise Failure("weston is missing (Debian package weston)")
        self.runtime = tempfile.mkdtemp(prefix="quillaby-wayland-")
        os.chmod(self.runtime, 0o700)
        base = {k: v for k, v in os.environ.items()
                if k not in ("DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET")}
        base["XDG_RUNTIME_DIR"] = self.runtime
        self.log = os.path.join(self.runtime, "weston.log")
        server_env = dict(base, **(extra_env or {}))
        self.process = subprocess.Popen(
            ["weston", "--backend=" + backend[0], *backend[1:], "--socket=wayland-quillaby",
             "--no-config", "--idle-time=0", "--log=" + self.log],
            env=server_env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.env = dict(base, WAYLAND_DISPLAY="wayland-quillaby", QT_QPA_PLATFORM="wayland")
        socket = os.path.join(self.runtime, "wayland-quillaby")
        try:
            wait_until(lambda: os.path.exists(socket) or self.process.poll() is not None, 20,
                       "weston's socket")
            check(self.process.poll() is None, "weston ended: " + self.weston_log())
        except Failure:
            self.close()
            raise

    def weston_log(self):
        try:
            with open(self.log, errors="replace") as f:
                return f.read()[-2000:]
        except OSError:
            return "(no log)"

    def paste(self):
        """What wl-paste reads from the selection: (True, bytes), or (False,
        what it said)."""
        result = subprocess.run(["wl-paste", "--no-newline"], env=self.env, capture_output=True,
                                timeout=20)
        if result.returncode == 0:
            return True, result.stdout
        return False, result.stderr.decode(errors="replace").strip()

    def close(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.runtime, ignore_errors=True)


def run_window_test(weston, window_test):
    """Runs the window test in the session, then reads the clipboard with
    wl-paste: the compositor keeps the last selection after its owner ends.
    Gives whether a client could own the selection there."""
    result = subprocess.run([window_test], env=weston.env, capture_output=True, timeout=120)
    output = (result.stdout + result.stderr).decode(errors="replace")
    for line in output.splitlines():
        if "QINFO" in line or "FAIL" in line or "Totals" in line:
            print("  " + line.strip())
    check(result.returncode == 0, "the window test failed in this session:\n" + output)
    if shutil.which("wl-paste") is None:
        print("  clipboard: not checked, wl-paste is missing (Debian package wl-clipboard)")
        return False
    pasted, got = weston.paste()
    if not pasted:
        print("  clipboard: no client may own the selection here (wl-paste: %s)" % got)
        return False
    check(got == CONVERTED, "wl-paste gave %r, expected %r" % (got, CONVERTED))
    print("  clipboard: wl-paste read the window's conversion")
    return True


def run_first_run_test(weston, window_test):
    """The window test's first run at scale factor 1.5 and in German alone."""
    env = {k: v for k, v in weston.env.items() if k not in ("LC_ALL", "LC_MESSAGES", "LANGUAGE")}
    env.update(QT_SCALE_FACTOR="1.5", LANG="de_DE.UTF-8", QUILLABY_FIRST_RUN_TEST="1")
    result = subprocess.run([window_test, "aFirstRunFitsTheScreenInTheUsersLanguage"],
                            env=env, capture_output=True, timeout=120)
    output = (result.stdout + result.stderr).decode(errors="replace")
    for line in output.splitlines():
        if "QINFO" in line or "FAIL" in line or "Totals" in line:
            print("  " + line.strip())
    check(result.returncode == 0 and "SKIP" not in output,
          "the first-run test failed in this session:\n" + output)


def start_program(weston, program, folder):
    """The program with a file, as a desktop starts it, traced: it must create a
    toplevel titled Quillaby and give it a buffer. Ended by signal afterwards: a
    headless compositor has no seat to close a window with."""
    page = os.path.join(folder, "page.html")
    with open(page, "wb") as f:
        f.write("<p>Mail jane@example.org \u2014 5 \u20ac</p>\n".encode())
    trace = os.path.join(folder, "trace.txt")
    with open(trace, "wb") as out:
        app = subprocess.Popen([program, page], cwd=folder, stdout=out, stderr=subprocess.STDOUT,
                               env=dict(weston.env, WAYLAND_DEBUG="client"))
    try:
        def shown():
            with open(trace, errors="replace") as f:
                text = f.read()
            titled = re.search(r'xdg_toplevel' + OBJECT_ID + r'\.set_title\("Quillaby"\)', text)
            return titled and re.search(r"wl_surface" + OBJECT_ID + r"\.attach\(wl_buffer" + OBJECT_ID,
                                        text)

        wait_until(lambda: shown() or app.poll() is not None, 30, "the window as a Wayland client")
        check(app.poll() is None, "the program ended: " + open(trace, errors="replace").read()[-2000:])
        time.sleep(0.5)
        check(app.poll() is None, "the program ended after showing its window")
        with open(trace, errors="replace") as f:
            text = f.read()
        check("wl_display" in text, "the program did not run as a Wayland client")
    finally:
        if app.poll() is None:
            app.send_signal(signal.SIGTERM)
            app.wait(timeout=10)


def main():
    if len(sys.argv) != 3:
        print("usage: %s PROGRAM WINDOW-TEST" % sys.argv[0], file=sys.stderr)
        return 2
    program, window_test = sys.argv[1], sys.argv[2]
    folder = tempfile.mkdtemp(prefix="quillaby-wayland-program-")
    sessions = []
    xvfb = None
    try:
        print("headless weston:")
        weston = Weston(["headless-backend.so", "--use-pixman", "--width=1024", "--height=768"])
        sessions.append(weston)
        shutil.copy2(program, os.path.join(folder, "quillaby"))
        start_program(weston, os.path.join(folder, "quillaby"), folder)
        print("  the program showed its window as a Wayland client")
        run_window_test(weston, window_test)
        weston.close()

        print("headless weston, 1280x800 at scale 1.5, German:")
        weston = Weston(["headless-backend.so", "--use-pixman", "--width=1280", "--height=800"])
        sessions.append(weston)
        run_first_run_test(weston, window_test)
        weston.close()

        if shutil.which("Xvfb") is None:
            print("weston in Xvfb: skipped, Xvfb is missing (Debian package xvfb)")
        else:
            print("weston in Xvfb (X11 backend, with a seat):")
            xvfb, display = xdisplay.start_xvfb("1280x1024x24")
            weston = Weston(["x11-backend.so", "--width=1024", "--height=768"],
                            extra_env={"DISPLAY": display})
            sessions.append(weston)
            check(run_window_test(weston, window_test),
                  "a session with a seat must let the window own the selection")
    except (Failure, subprocess.SubprocessError) as error:
        print("FAIL:", error, file=sys.stderr)
        for weston in sessions:
            print(weston.weston_log(), file=sys.stderr)
        return 1
    finally:
        for weston in sessions:
            weston.close()
        if xvfb is not None:
            xvfb.terminate()
            xvfb.wait(timeout=10)
        shutil.rmtree(folder, ignore_errors=True)
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())

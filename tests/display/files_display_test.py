#!/usr/bin/env python3
"""The program's command line: --help and --version answer on standard output
with no display at all; a wrong option is refused with 2; and a file named on
the command line (Windows-1252, as the page declares) is in the upper pane
when the window opens: a click on the convert bar puts its conversion on the
clipboard. A named pipe, /dev/zero and files beyond what the panes take are
refused in an error box at once, never read for ever nor laid out for
minutes."""

import os
import signal
import subprocess
import sys

import xsession
from xsession import check, wait_until

CONVERT_BAR = (250, 121)  # inside the window at its designed size

PAGE = b"<meta charset=windows-1252><p>Caf\xe9 \x80 5 \x96 jane@example.org</p>\r\n"
CONVERTED = "<meta charset=windows-1252><p>Caf&#233; \u20ac &#53; \u2013 jane&#64;example&#46;org</p>\r\n\r\n".encode()


def test(session):
    alone = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    for option, start in (("--help", b"Usage: quillaby [options] [FILE...]\n"),
                          ("--version", b"quillaby ")):
        result = subprocess.run([session.program, option], env=alone, capture_output=True,
                                timeout=20)
        check(result.returncode == 0, "%s exited with %d: %r" % (option, result.returncode,
                                                                 result.stderr))
        check(result.stdout.startswith(start), "%s printed %r" % (option, result.stdout))
        check(result.stderr == b"", "%s wrote to standard error: %r" % (option, result.stderr))

    wrong = subprocess.run([session.program, "--bogus"], env=session.env, capture_output=True,
                           timeout=20)
    check(wrong.returncode == 2, "--bogus exited with %d" % wrong.returncode)
    check(b"Unknown option 'bogus'" in wrong.stderr, "--bogus said %r" % wrong.stderr)

    page = os.path.join(session.folder, "page.html")
    with open(page, "wb") as f:
        f.write(PAGE)
    session.start_program(page)
    session.click(*CONVERT_BAR)
    got = wait_until(session.clipboard, 10, "the converted file on the clipboard")
    check(got == CONVERTED, "clipboard holds %r, expected %r" % (got, CONVERTED))

    session.close_and_expect_exit()
    inputs_beyond_reach_are_refused(session)


def inputs_beyond_reach_are_refused(session):
    """A named pipe that no one writes, /dev/zero and files beyond the panes'
    bounds, named on the command line, are refused at once in an error box over
    the window, which stays alive; a SIGTERM then closes the box and the window
    and the program ends cleanly."""
    fifo = os.path.join(session.folder, "fifo")
    os.mkfifo(fifo)
    # Beyond what a pane lays out in a few seconds: a file longer than the
    # panes take (sparse, so it costs no disk), and an inline image of 200,000
    # characters without a space, whose layout once took half a minute.
    large = os.path.join(session.folder, "large.html")
    with open(large, "wb") as f:
        f.truncate(40 << 20)
    image = os.path.join(session.folder, "image.html")
    with open(image, "wb") as f:
        f.write(b'<img src="data:image/png;base64,' + b"A" * 200000 + b'">')
    for name in (fifo, "/dev/zero", large, image):
        session.app = subprocess.Popen([session.program, name], cwd=session.folder,
                                       env=session.env, stdout=subprocess.PIPE,
                                       stderr=subprocess.STDOUT,
                                       preexec_fn=xsession.default_signals)

        def shown():
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                                    "^Quillaby$"], env=session.env, capture_output=True)
            return len(found.stdout.split()) == 2  # the window and the error box

        wait_until(shown, 20, "the window and an error box for %s" % name)
        check(session.app.poll() is None, "the program ended with %s" % name)
        session.app.send_signal(signal.SIGTERM)
        code = session.wait_program_exit()
        check(code == 0, "with %s the program exited with %d" % (name, code))


if __name__ == "__main__":
    sys.exit(xsession.main(test))

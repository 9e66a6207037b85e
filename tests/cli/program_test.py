#!/usr/bin/env python3
"""Runs the built quillaby-convert: exit statuses, streams, --in-place and
--check, and its bash completion."""

import atexit
import html
import os
import re
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import unittest

PROGRAM = None
COMPLETION = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                          "..", "..", "cli", "quillaby-convert.bash")


NOBODY = 65534


def as_nobody():
    os.setgroups([])
    os.setgid(NOBODY)
    os.setuid(NOBODY)


def no_core():
    """In the program's process before it starts: no core file, and the
    ending signals take their default action, as in a program started from a
    terminal, whatever the test runner ignores (a shell's background job
    ignores SIGINT and SIGQUIT)."""
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    for number in (signal.SIGINT, signal.SIGQUIT, signal.SIGHUP, signal.SIGTERM):
        signal.signal(number, signal.SIG_DFL)


def run(*args, stdin=b"", stdout=subprocess.PIPE, unprivileged=False):
    """Runs the program; unprivileged runs it as a user whom permission bits
    bind, as the superuser is not bound by them."""
    drop = unprivileged and os.geteuid() == 0
    return subprocess.run([PROGRAM, *args], input=stdin, stdout=stdout,
                          stderr=subprocess.PIPE, check=False,
                          preexec_fn=as_nobody if drop else None)


def follows_links():
    """Whether the program can follow links beneath a folder: openat2 came
    with Linux 5.6, and qemu-user, which runs the cross-checks, lacks it."""
    with tempfile.TemporaryDirectory() as folder:
        open(os.path.join(folder, "a.html"), "wb").close()
        os.symlink("a.html", os.path.join(folder, "b.html"))
        return b"Function not implemented" not in run("--check", "-r", "-L", folder).stderr


class ProgramTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def file(self, name, content, mode=None):
        path = os.path.join(self.dir.name, name)
        with open(path, "wb") as f:
            f.write(content)
        if mode is not None:
            os.chmod(path, mode)
        return path

    def give_away(self):
        """Hands the test's folder to the user that unprivileged runs use."""
        if os.geteuid() == 0:
            for root, dirs, files in os.walk(self.dir.name):
                for name in [root, *(os.path.join(root, n) for n in dirs + files)]:
                    os.lchown(name, NOBODY, NOBODY)

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def test_standard_input_to_standard_output(self):
        r = run("--count", stdin=b"Mail jane.doe@example.org\n")
        self.assertEqual(r.returncode, 0)
        self.assertEqual(r.stdout, b"Mail jane&#46;doe&#64;example&#46;org\n")
        self.assertEqual(r.stderr, b"26 characters\n")

    def test_big_input_through_a_pipe(self):
        # Several chunks, multi-byte characters cut by their ends.
        text = ("é€ a.b<i x=1.2>3</i>\n" * 20000).encode()
        r = run(stdin=text)
        self.assertEqual(r.returncode, 0)
        self.assertEqual(r.stdout, ("&#233;€ a&#46;b<i x=1&#46;2>&#51;</i>\n" * 20000).encode())

    def test_invalid_standard_input_stops_with_its_offset(self):
        r = run(stdin=b"x" * 100 + b"\xc0\x80")
        self.assertEqual(r.returncode, 2)
        self.assertEqual(r.stdout, b"")
        self.assertIn(b"(standard input): not valid UTF-8 at byte offset 100", r.stderr)

    def test_unwritable_output_names_standard_output(self):
        with open("/dev/full", "wb") as full:
            r = run(stdin=b"1", stdout=full)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr, b"quillaby-convert: standard output: No space left on device\n")

    def test_input_file_is_output_file(self):
        # Appending to the file being read would read the output again, without end.
        path = self.file("page.html", b"1.2\n")
        with open(path, "ab") as out:
            r = run(path, stdout=out)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr, f"quillaby-convert: {path}: input file is output file\n".encode())
        self.assertEqual(self.read(path), b"1.2\n")

    def test_unreadable_file(self):
        plain = self.file("plain", b"x")
        r = run(os.path.join(plain, "page.html"))  # fails even for root
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr, f"quillaby-convert: {plain}/page.html: Not a directory\n".encode())

    def test_usage_help_and_version(self):
        r = run("--no-such-option")
        self.assertEqual(r.returncode, 2)
        self.assertEqual(r.stdout, b"")
        self.assertIn(b"unknown option '--no-such-option'\nUsage: quillaby-convert", r.stderr)
        self.assertEqual(run("--help").returncode, 0)
        self.assertTrue(run("--help").stdout.startswith(b"Usage: quillaby-convert"))
        self.assertRegex(run("--version").stdout.decode(), r"^quillaby-convert \d+\.\d+\.\d+\n$")

    def test_in_place_keeps_permissions_and_replaces_atomically(self):
        path = self.file("page.html", b"<a href=mailto:a@b.c>a@b.c</a>", mode=0o640)
        inode = os.stat(path).st_ino
        r = run("--in-place", "--count", path)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, b"")
        self.assertEqual(r.stderr,
                         b"30 characters\n1 file converted, 0 already done, 0 not converted\n")
        self.assertEqual(self.read(path), b"<a href=mailto:a&#64;b&#46;c>a&#64;b&#46;c</a>")
        st = os.stat(path)
        self.assertEqual(stat.S_IMODE(st.st_mode), 0o640)
        self.assertNotEqual(st.st_ino, inode)
        self.assertEqual(os.listdir(self.dir.name), ["page.html"])

    def test_in_place_leaves_invalid_or_unwritable_files_alone(self):
        bad = self.file("bad.html", b"1 \xff 2")
        r = run("--in-place", bad)
        self.assertEqual(r.returncode, 2)
        self.assertEqual(r.stderr, f"quillaby-convert: {bad}: not valid UTF-8 at byte offset 2\n".encode())
        self.assertEqual(self.read(bad), b"1 \xff 2")
        self.assertEqual(os.listdir(self.dir.name), ["bad.html"])

        # Not a regular file: nothing to replace.
        r = run("--in-place", "/dev/null")
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"/dev/null: not a regular file", r.stderr)

        r = run("--in-place")
        self.assertEqual(r.returncode, 2)
        self.assertIn(b"Usage:", r.stderr)

    def file_beside(self, process, others=("page.html",)):
        """The file beside that the running --in-place or -o writes, as its
        descriptor's link names it, once it is open; None if it ended first.
        others: the names of the files it reads."""
        fds = f"/proc/{process.pid}/fd"
        while process.poll() is None:
            try:
                for fd in os.listdir(fds):
                    linked = os.readlink(os.path.join(fds, fd))
                    if (linked.startswith(self.dir.name + "/")
                            and os.path.basename(linked) not in others):
                        return linked
            except FileNotFoundError:  # a descriptor closed while it was looked at
                pass
        return None

    def test_in_place_ended_by_a_signal_leaves_the_page_and_nothing_else(self):
        text = b"<p>1.2 a@b.org</p>\n" * 400000
        page = self.file("page.html", text)
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGPIPE, signal.SIGQUIT,
                    signal.SIGKILL):
            with self.subTest(signal=sig.name):
                process = subprocess.Popen([PROGRAM, "--in-place", page], stderr=subprocess.PIPE,
                                           preexec_fn=no_core)
                beside = self.file_beside(process)
                self.assertIsNotNone(beside, "the conversion ended before the signal")
                if sig == signal.SIGKILL and not beside.endswith(" (deleted)"):
                    process.kill()
                    process.wait()
                    self.skipTest("no unnamed files here: nothing removes a file after kill -9")
                process.send_signal(sig)
                process.communicate()
                self.assertEqual(process.returncode, -sig)  # a shell shows 128 + sig
                self.assertEqual(os.listdir(self.dir.name), ["page.html"])
                self.assertEqual(self.read(page), text)

    def test_in_place_leaves_a_page_that_changes_meanwhile(self):
        # An editor renames its new version over the page, or a program
        # rewrites it, while the converted text is written beside it (long
        # enough for the change to come first).
        text = b"<p>1.2 a@b.org</p>\n" * 1600000
        new = b"<p>NEW 12</p>\n"

        def rename_over(page):
            edited = self.file("edited.html", new)
            os.rename(edited, page)

        def rewrite(page):
            with open(page, "r+b") as f:
                f.write(new)
        for change in (rename_over, rewrite):
            with self.subTest(change=change.__name__):
                page = self.file("page.html", text)
                process = subprocess.Popen([PROGRAM, "--in-place", page], stderr=subprocess.PIPE)
                self.assertIsNotNone(self.file_beside(process), "the conversion ended first")
                change(page)
                _, err = process.communicate()
                self.assertEqual(process.returncode, 1)
                self.assertEqual(err.decode(), f"quillaby-convert: {page}: changed while it was "
                                               "converted; not replaced\n")
                self.assertEqual(self.read(page)[:len(new)], new)
                self.assertEqual(os.listdir(self.dir.name), ["page.html"])

    def test_recursive_leaves_a_link_out_of_the_tree_alone(self):
        # As root, in a deploy hook: a link planted in the site must not let
        # the conversion rewrite, or the check print, the file it leads to.
        victim = self.file("victim.txt", b"root:x:0:0:root:/root:/bin/bash\n")
        site = os.path.join(self.dir.name, "site")
        os.mkdir(site)
        self.file("site/index.html", b"1")
        os.symlink("../victim.txt", os.path.join(site, "evil.html"))
        os.symlink(victim, os.path.join(site, "absolute.html"))
        left = f"{site}/absolute.html: a symbolic link, left alone\n{site}/evil.html: a symbolic link, left alone\n"
        r = run("--check", "-r", "-v", site)
        self.assertEqual((r.returncode, r.stdout), (0, b""))
        self.assertEqual(r.stderr.decode(), left + f"{site}/index.html: checked\n")
        r = run("--in-place", "-r", "-v", site)
        self.assertEqual(r.returncode, 0)
        self.assertEqual(r.stderr.decode(), left + f"{site}/index.html: converted\n"
                         "1 file converted, 0 already done, 0 not converted\n")
        if not follows_links():
            self.skipTest("links cannot be followed here: no openat2")
        for args in (["--check", "-r", "-L"], ["--in-place", "-r", "-L"]):
            with self.subTest(args=args):
                r = run(*args, site)
                self.assertEqual(r.returncode, 1)
                self.assertEqual(r.stdout, b"")
                self.assertEqual(r.stderr.decode(),
                                 f"quillaby-convert: {site}/absolute.html: leads out of {site}; not followed\n"
                                 f"quillaby-convert: {site}/evil.html: leads out of {site}; not followed\n")
        self.assertEqual(self.read(victim), b"root:x:0:0:root:/root:/bin/bash\n")
        self.assertTrue(os.path.islink(os.path.join(site, "evil.html")))

    def test_output_file_is_replaced_whole_or_left(self):
        page = self.file("page.html", b"<p>1.2</p>\n")
        out = os.path.join(self.dir.name, "out.html")
        r = run("-o", out, page)
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, b"", b""))
        self.assertEqual(self.read(out), b"<p>&#49;&#46;&#50;</p>\n")
        # The same text again: the file is not touched.
        before = os.stat(out)
        r = run(f"--output={out}", stdin=self.read(page))
        self.assertEqual(r.returncode, 0)
        after = os.stat(out)
        self.assertEqual((after.st_ino, after.st_mtime_ns), (before.st_ino, before.st_mtime_ns))
        # A page that is not valid leaves the old output, and nothing beside it.
        bad = self.file("bad.html", b"1 \xff")
        r = run("-o", out, bad)
        self.assertEqual(r.returncode, 2)
        self.assertEqual(r.stderr.decode(), f"quillaby-convert: {bad}: not valid UTF-8 at byte offset 2\n")
        self.assertEqual(self.read(out), b"<p>&#49;&#46;&#50;</p>\n")
        self.assertEqual(sorted(os.listdir(self.dir.name)), ["bad.html", "out.html", "page.html"])
        self.assertEqual(run("-o", out, page, bad).returncode, 2)  # one input only

    def test_output_file_on_a_full_disk_or_killed(self):
        text = b"<p>1.2 a@b.org</p>\n" * 400000
        page = self.file("page.html", text)
        out = self.file("out.html", b"old")
        process = subprocess.Popen([PROGRAM, "-o", out, page], stderr=subprocess.PIPE,
                                   preexec_fn=no_core)
        beside = self.file_beside(process, others=("page.html", "out.html"))
        self.assertIsNotNone(beside, "the conversion ended before the signal")
        if beside.endswith(" (deleted)"):  # only an unnamed file is gone after kill -9
            process.kill()
            process.communicate()
            self.assertEqual(sorted(os.listdir(self.dir.name)), ["out.html", "page.html"])
            self.assertEqual(self.read(out), b"old")
        else:
            process.kill()
            process.communicate()

        disk = tempfile.mkdtemp()
        self.addCleanup(os.rmdir, disk)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", disk],
                          stderr=subprocess.DEVNULL, check=False).returncode != 0:
            self.skipTest("cannot mount a tmpfs here")
        self.addCleanup(subprocess.run, ["umount", "-l", disk], check=False)
        out = os.path.join(disk, "out.html")
        with open(out, "wb") as f:
            f.write(b"old")
        r = run("-o", out, page)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr.decode(), f"quillaby-convert: {out}: No space left on device\n")
        self.assertEqual(os.listdir(disk), ["out.html"])
        self.assertEqual(self.read(out), b"old")

    def test_readme_make_rule_leaves_no_half_page(self):
        # The README's rule, with the program on PATH: a page that cannot be
        # converted leaves no target that make would take as up to date.
        readme = os.path.join(os.path.dirname(COMPLETION), "..", "README.md")
        with open(readme) as f:
            rule = re.search(r"\n    (public/%\.html: .*\n)    (\t.*\n)", f.read())
        self.assertIsNotNone(rule, "no make rule in the README")
        self.file("Makefile", (rule.group(1) + rule.group(2)).encode())
        os.makedirs(os.path.join(self.dir.name, "src"))
        os.makedirs(os.path.join(self.dir.name, "public"))
        self.file("src/a.html", b"<a href=mailto:a@b.org>1</a>")
        self.file("src/b.html", b"1 \xff")
        # The program under its own name, whatever runs it (qemu-user in the
        # cross-checks).
        bin_folder = os.path.join(self.dir.name, "bin")
        os.mkdir(bin_folder)
        os.symlink(os.path.abspath(PROGRAM), os.path.join(bin_folder, "quillaby-convert"))
        env = dict(os.environ, PATH=bin_folder + ":" + os.environ["PATH"])
        make = lambda target: subprocess.run(["make", "-s", target], cwd=self.dir.name, env=env,
                                             capture_output=True, check=False)
        self.assertEqual(make("public/a.html").returncode, 0)
        self.assertEqual(self.read(os.path.join(self.dir.name, "public/a.html")),
                         b"<a href=&#109;&#97;&#105;&#108;&#116;&#111;&#58;&#97;&#64;&#98;&#46;&#111;&#114;&#103;>&#49;</a>")
        self.assertNotEqual(make("public/b.html").returncode, 0)
        self.assertEqual(os.listdir(os.path.join(self.dir.name, "public")), ["a.html"])

    def test_patterns_are_read_as_rsync_reads_them(self):
        rsync = shutil.which("rsync")
        if rsync is None:
            self.skipTest("rsync is not installed")
        tree = os.path.join(self.dir.name, "t")
        pages = ["a.html", "b.htm", "drafts/a.html", "t/drafts/a.html", "t/a.html",
                 "blog/a.html", "blog/x/a.html", "blog/drafts/c.html", "t/blog/a.html",
                 "x/blog/drafts/d.html", "[a].html"]
        for name in pages:
            os.makedirs(os.path.dirname(os.path.join(tree, name)), exist_ok=True)
            self.file(os.path.join("t", name), b"")
        patterns = ["drafts", "drafts/", "/drafts", "**/drafts", "**/*.html", "*.html",
                    "blog/*.html", "/blog/*.html", "blog/**", "blog/***", "/blog/***",
                    "**/drafts/**", "d?afts", "[ab]*.html", "[!a]*", "b*", "t/drafts",
                    "**/t/**", "*/a.html", "a.html", "/a.html", "**.html", "blog/**/a.html",
                    "**/blog/*/*.html", "\\[a].html", "t/", "*"]
        destination = os.path.join(self.dir.name, "d")
        for pattern in patterns:
            with self.subTest(pattern=pattern):
                listed = subprocess.run(
                    [rsync, "-rn", "--out-format=%n", f"--exclude={pattern}", tree + "/",
                     destination], capture_output=True, check=True).stdout.decode().split("\n")
                expected = sorted(p for p in listed if p in pages)
                r = run("--check", "-r", "-v", f"--exclude={pattern}", tree)
                taken = sorted(line[len(tree) + 1:-len(": checked")]
                               for line in r.stderr.decode().splitlines())
                self.assertEqual(taken, expected)

    def test_in_place_refusals_name_the_cause(self):
        # A limit on a file's size stands for a full disk; a folder this user
        # may not write in is named, not the page in it; a named pipe is
        # refused without waiting for a writer.
        folder = os.path.join(self.dir.name, "site")
        os.mkdir(folder)
        page = self.file("site/page.html", b"1" * 100000)
        fifo = os.path.join(self.dir.name, "pipe.html")
        os.mkfifo(fifo)
        self.give_away()
        self.addCleanup(os.chmod, folder, 0o755)
        limited = lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (65536, 65536))
        cases = [  # the folder's mode, what the program starts with, the message
            (page, 0o755, limited, f"{page}: File too large"),
            (page, 0o555, None, f"{folder}: cannot replace {page} in it: Permission denied"),
            (fifo, 0o755, None, f"{fifo}: not a regular file, cannot replace it"),
        ]
        for path, mode, before, message in cases:
            with self.subTest(message=message):
                os.chmod(folder, mode)

                def start():
                    if before:
                        before()
                    if os.geteuid() == 0:
                        as_nobody()
                r = subprocess.run([PROGRAM, "--in-place", path], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, preexec_fn=start, timeout=10)
                self.assertEqual(r.returncode, 1)
                self.assertEqual(r.stderr.decode(), f"quillaby-convert: {message}\n")
                self.assertEqual(sorted(os.listdir(folder)), ["page.html"])
                self.assertEqual(self.read(page), b"1" * 100000)

    def test_memory_running_out_stops_that_file_and_the_batch_goes_on(self):
        # 20 MB of address space: too little for the replacement of a long
        # page dense with tags, enough for a short one.
        limited = lambda: resource.setrlimit(resource.RLIMIT_AS, (20_000 << 10, 20_000 << 10))
        probe = subprocess.run([PROGRAM, "--version"], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, preexec_fn=limited)
        if probe.returncode != 0:
            self.skipTest("the program cannot start in 20 MB (a sanitizer's build)")
        dense = b"<table>" + b"".join(b'<td class="c%d">%d</td>' % (i % 7, i)
                                      for i in range(200000)) + b"</table>\n"
        big = self.file("big.html", dense)
        small = self.file("small.html", b"<p>Call 0113 496 0000.</p>\n")
        r = subprocess.run([PROGRAM, "--in-place", big, small], stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, preexec_fn=limited, timeout=60)
        self.assertNotIn(b"terminate called", r.stderr)
        self.assertIn(r.returncode, (0, 1), r.stderr)
        if r.returncode == 1:
            self.assertEqual(r.stderr.decode(),
                             f"quillaby-convert: {big}: out of memory; left as it was\n")
            self.assertEqual(self.read(big), dense)
        self.assertEqual(self.read(small), b"<p>Call &#48;&#49;&#49;&#51; &#52;&#57;&#54; "
                                           b"&#48;&#48;&#48;&#48;&#46;</p>\n")
        self.assertEqual(sorted(os.listdir(self.dir.name)), ["big.html", "small.html"])

    def test_plain_address_warning_keeps_status_zero(self):
        text = b"<p>a@b.org\n<script>m = 'bob@example.com'</script>\n"
        path = self.file("page.html", text)
        r = run(path)
        self.assertEqual(r.returncode, 0)
        self.assertEqual(r.stdout, text.replace(b"a@b.org", b"a&#64;b&#46;org"))
        self.assertEqual(r.stderr, f"{path}:2:14: warning: address in plain form in a script: bob@example.com\n".encode())

    def test_check_fails_when_an_address_is_in_plain_form(self):
        site = os.path.join(self.dir.name, "public")
        os.makedirs(os.path.join(site, "about"))
        page = self.file("public/about/index.html", b"<p>Mail a@b.org</p>\n")
        self.file("public/index.html", b"<p>&#64;</p>\n")
        r = run("--check", "-r", site)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout, f"{page}:1:9: address in plain form: a@b.org\n".encode())
        self.assertEqual(r.stderr, b"")
        self.assertEqual(run("--in-place", "-r", "-q", site).returncode, 0)
        self.assertEqual(run("--check", "-r", site).returncode, 0)

    def test_recursive_reports_every_entry_it_cannot_read(self):
        if not follows_links():
            self.skipTest("links cannot be followed here: no openat2")
        site = os.path.join(self.dir.name, "site")
        for folder in ("closed", "listed/sub"):
            os.makedirs(os.path.join(site, folder))
        self.file("site/ok.html", b"a@b.org")
        self.file("site/closed/page.html", b"c@d.org")
        self.file("site/listed/page.html", b"e@f.org")
        self.file("site/listed/notes.txt", b"")
        os.symlink("missing.html", os.path.join(site, "dangling.html"))
        self.give_away()
        for folder, mode in (("closed", 0o300), ("listed", 0o400)):  # not listed; not entered
            os.chmod(os.path.join(site, folder), mode)
            self.addCleanup(os.chmod, os.path.join(site, folder), 0o700)
        reasons = {
            f"{site}/closed: cannot open folder: Permission denied",
            f"{site}/dangling.html: cannot follow link: No such file or directory",
            f"{site}/listed/page.html: Permission denied",
            f"{site}/listed/sub: cannot open folder: Permission denied",
        }
        for args in (["--check", "-L"], ["--in-place", "-L"]):
            with self.subTest(args=args):
                r = run(*args, "-r", site, unprivileged=True)
                self.assertEqual(r.returncode, 1)
                self.assertEqual(set(r.stderr.decode().splitlines()),
                                 {"quillaby-convert: " + reason for reason in reasons})
        self.assertEqual(self.read(os.path.join(site, "ok.html")), b"a&#64;b&#46;org")

    def test_recursive_reaches_pages_deeper_than_a_path_can_name(self):
        # Folders opened one in another: the page's path is longer than the
        # system takes in one call, and its folder is reached all the same.
        name = "d" * 200
        fd = os.open(self.dir.name, os.O_RDONLY)
        for _ in range(25):
            os.mkdir(name, dir_fd=fd)
            inner = os.open(name, os.O_RDONLY, dir_fd=fd)
            os.close(fd)
            fd = inner
        with open(os.open("page.html", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd), "wb") as f:
            f.write(b"a@b.org")
        os.close(fd)
        page = self.dir.name + ("/" + name) * 25 + "/page.html"
        r = run("--check", "-r", self.dir.name)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout.decode(), f"{page}:1:1: address in plain form: a@b.org\n")
        self.assertEqual(r.stderr, b"")

    def test_recursive_walk_of_a_deep_tree_keeps_few_files_open(self):
        # 300 folders one in another, a page in each, under a limit of 64
        # open files: every page is converted, in the order of the paths.
        site = os.path.join(self.dir.name, "site")
        folder = site
        for _ in range(300):
            folder = os.path.join(folder, "d")
        os.makedirs(folder)
        folder = site
        for depth in range(301):
            self.file(os.path.relpath(os.path.join(folder, "a.html"), self.dir.name), b"1")
            folder = os.path.join(folder, "d")

        def limited():
            resource.setrlimit(resource.RLIMIT_NOFILE, (64, 64))
        r = subprocess.run([PROGRAM, "--in-place", "-r", "-v", site], capture_output=True,
                           preexec_fn=limited, check=False)
        self.assertEqual(r.returncode, 0, r.stderr[-500:])
        told = r.stderr.decode().splitlines()
        self.assertEqual(told[-1], "301 files converted, 0 already done, 0 not converted")
        self.assertEqual(told[:-1], [site + "/d" * depth + "/a.html: converted" for depth in range(301)])
        self.assertEqual(self.read(site + "/d" * 300 + "/a.html"), b"&#49;")

    def test_a_name_with_a_control_character_is_quoted_as_gnu_tools_do(self):
        page = self.file("a\nb.html", b"x@y.org")
        quoted = f"'{self.dir.name}/a'$'\\n''b.html'"
        r = run("--check", page)
        self.assertEqual(r.stdout.decode(), f"{quoted}:1:1: address in plain form: x@y.org\n")
        r = run(page + "\x01")
        self.assertEqual(r.stderr.decode(),
                         f"quillaby-convert: '{self.dir.name}/a'$'\\n''b.html'$'\\001': "
                         "No such file or directory\n")

    def complete(self, *words):
        """The completions bash offers for the last of words."""
        script = (f"source {COMPLETION!r}; compopt() {{ :; }}\n"
                  f"cd {self.dir.name!r}; COMP_WORDS=(quillaby-convert {' '.join(map(repr, words))})\n"
                  "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _quillaby_convert\n"
                  "printf '%s\\n' \"${COMPREPLY[@]}\"")
        r = subprocess.run(["bash", "-c", script], capture_output=True, check=True)
        return sorted(r.stdout.decode().split())

    def test_real_pages_each_in_its_own_encoding(self):
        # apache2-doc's Korean manual: EUC-KR pages beside UTF-8 and
        # ISO-8859-1 ones, each declared by the page.
        source = "/usr/share/doc/apache2-doc/manual/ko"
        site = os.path.join(self.dir.name, "ko")
        shutil.copytree(source, site)  # links to the English pages as files
        before = {}
        for root, _, names in os.walk(site):
            for name in names:
                path = os.path.join(root, name)
                before[path] = self.read(path)
        r = run("--in-place", "-r", "-v", site)
        self.assertEqual(r.returncode, 0, r.stderr)
        told = r.stderr.decode()
        pages = [p for p in before if p.endswith(".html")]
        self.assertIn(f"{len(pages)} files converted, 0 already done, 0 not converted", told)
        korean = [p for p in pages if f"{p}: converted (EUC-KR)" in told]
        self.assertGreater(len(korean), 50)
        for path in korean:
            # The same text once a browser decodes the references, in the
            # same encoding, every byte outside the references as it was.
            old, new = before[path].decode("cp949"), self.read(path).decode("cp949")
            self.assertNotEqual(old, new)
            self.assertEqual(html.unescape(new), html.unescape(old), path)
        again = run("--in-place", "-r", "-v", site)
        self.assertIn(f"0 files converted, {len(pages)} already done", again.stderr.decode())

    def test_completion_offers_every_option_and_file(self):
        documented = set(re.findall(r"(?<![\w-])(--[a-z-]+|-[a-zA-Z])\b", run("--help").stdout.decode()))
        offered = {o.rstrip("=") for o in self.complete("-")}
        self.assertEqual(offered, documented)
        self.assertEqual(self.complete("--encoding", "=", "wi"), ["windows-1250", "windows-1251", "windows-1252"])
        self.assertEqual(self.complete("--encoding=u"), ["--encoding=utf-16be", "--encoding=utf-16le", "--encoding=utf-8"])
        self.assertIn("euc-kr", self.complete("--encoding", ""))
        self.assertIn("auto", self.complete("--encoding", ""))
        self.file("page.html", b"")
        self.assertEqual(self.complete("--check", "pa"), ["page.html"])

if __name__ == "__main__":
    PROGRAM = sys.argv.pop(1)
    if os.geteuid() == 0:
        # The runs as nobody need a program they may start: a build tree in
        # root's home (mode 0700) is closed to them.
        shared = tempfile.mkdtemp(prefix="quillaby-program-")
        atexit.register(shutil.rmtree, shared, True)
        os.chmod(shared, 0o755)
        PROGRAM = shutil.copy2(PROGRAM, shared)
    unittest.main(verbosity=1)

#!/usr/bin/env python3
"""The pre-commit hooks as a user meets them, with Debian's pre-commit in a
scratch repository: this repository's hooks through try-repo, with the built
quillaby-convert on PATH and without it, and the README's example copied as
it stands into a site's configuration."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

PROGRAM = None
SOURCE = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


class HooksTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.bin = os.path.join(self.dir.name, "bin")
        os.mkdir(self.bin)
        os.symlink(PROGRAM, os.path.join(self.bin, "quillaby-convert"))
        self.repo = os.path.join(self.dir.name, "site")
        os.mkdir(self.repo)
        self.git("init", "-q")
        self.page = os.path.join(self.repo, "page.html")
        with open(self.page, "w") as f:
            f.write('<p>Mail <a href="mailto:a@b.org">a@b.org</a></p>\n')
        self.git("add", "page.html")

    def git(self, *args):
        subprocess.run(["git", "-c", "user.name=t", "-c", "user.email=t@t", *args],
                       cwd=self.repo, check=True)

    def pre_commit(self, *args, with_program=True):
        path = (self.bin + os.pathsep if with_program else "") + "/usr/bin:/bin"
        env = dict(os.environ, PATH=path, PRE_COMMIT_HOME=os.path.join(self.dir.name, "cache"),
                   HOME=self.dir.name)
        return subprocess.run(["pre-commit", *args], cwd=self.repo, env=env,
                              capture_output=True, text=True, check=False)

    def read(self):
        with open(self.page) as f:
            return f.read()

    def test_the_hooks_of_this_repository(self):
        check = self.pre_commit("try-repo", SOURCE, "quillaby-check", "--files", "page.html")
        self.assertEqual(check.returncode, 1, check.stdout)
        self.assertIn("page.html:1:34: address in plain form: a@b.org", check.stdout)
        convert = self.pre_commit("try-repo", SOURCE, "quillaby-convert", "--files", "page.html")
        self.assertEqual(convert.returncode, 1, convert.stdout)
        self.assertIn("files were modified by this hook", convert.stdout)
        self.assertIn("a&#64;b&#46;org</a>", self.read())
        again = self.pre_commit("try-repo", SOURCE, "quillaby-convert", "--files", "page.html")
        self.assertEqual(again.returncode, 0, again.stdout)

    def test_a_missing_program_gets_a_hint(self):
        r = self.pre_commit("try-repo", SOURCE, "quillaby-check", "--files", "page.html",
                            with_program=False)
        self.assertEqual(r.returncode, 1)
        hint = [line for line in r.stdout.splitlines() if "is not installed" in line]
        self.assertEqual(len(hint), 1, r.stdout)
        self.assertIn("apt install", hint[0])
        self.assertIn("make install", hint[0])

    def test_the_readme_example_works_as_copied(self):
        with open(os.path.join(SOURCE, "README.md")) as f:
            readme = f.read()
        block = re.search(r"\n\n((    repos:\n)(    .*\n|\n)+)", readme)
        self.assertIsNotNone(block, "no pre-commit example in the README")
        config = "".join(line[4:] + "\n" for line in block.group(1).rstrip().split("\n"))
        with open(os.path.join(self.repo, ".pre-commit-config.yaml"), "w") as f:
            f.write(config)
        self.git("add", ".pre-commit-config.yaml")
        first = self.pre_commit("run", "--all-files")
        self.assertEqual(first.returncode, 1, first.stdout)
        self.assertIn('href="&#109;&#97;&#105;&#108;', self.read())  # --links converts
        # the scheme too
        second = self.pre_commit("run", "--all-files")
        self.assertEqual(second.returncode, 0, second.stdout)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    if shutil.which("pre-commit") is None:
        sys.exit("pre-commit is missing: scripts/install-deps.sh test installs it")
    unittest.main(verbosity=1)

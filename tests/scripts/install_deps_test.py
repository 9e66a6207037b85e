#!/usr/bin/env python3
"""scripts/install-deps.sh while another apt or dpkg holds apt's locks: it
says that it waits, waits, and then runs apt-get, which waits on its own for
what is left of the time. apt's folders are made anew in a scratch folder
(APT_CONFIG), and apt-get and dpkg-query are stand-ins that note what they
are asked, so that nothing is installed and the system's apt is not held."""

import fcntl
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

SCRIPT = None


class InstallDepsLockTest(unittest.TestCase):
    def setUp(self):
        if shutil.which("apt-config") is None:
            self.skipTest("no apt-config: not a Debian system")
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.root = scratch.name
        for folder in ("dpkg", "lists", "cache/archives", "bin"):
            os.makedirs(os.path.join(self.root, folder))
        self.config = os.path.join(self.root, "apt.conf")
        with open(self.config, "w") as f:
            f.write(f'Dir::State::status "{self.root}/dpkg/status";\n'
                    f'Dir::State::Lists "{self.root}/lists/";\n'
                    f'Dir::Cache "{self.root}/cache/";\n')
        self.log = os.path.join(self.root, "apt-get.log")
        stand_ins = {
            # Notes every call but the simulation, which says whether a name
            # is offered: all but those in NOT_OFFERED.
            "apt-get": 'case "$*" in *--simulate*)\n'
                       '    for n in $NOT_OFFERED; do case "$*" in *" $n") exit 100 ;; esac; done\n'
                       '    exit 0 ;;\n'
                       'esac\n'
                       f'echo "$*" >> {self.log}\n',
            # All are installed but those in MISSING.
            "dpkg-query": 'for n in $MISSING; do case "$*" in *" $n") exit 1 ;; esac; done\n'
                          'printf "install ok installed"\n',
            "sudo": 'exec "$@"\n',
        }
        for name, body in stand_ins.items():
            path = os.path.join(self.root, "bin", name)
            with open(path, "w") as f:
                f.write("#!/bin/sh\n" + body)
            os.chmod(path, 0o755)

    def hold(self, lock, seconds):
        """Holds lock as apt does (an fcntl lock) in another process."""
        held = subprocess.Popen(
            [sys.executable, "-c",
             "import fcntl, os, sys, time\n"
             "fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o640)\n"
             "fcntl.lockf(fd, fcntl.LOCK_EX)\n"
             "print(flush=True)\n"
             "time.sleep(float(sys.argv[2]))\n",
             os.path.join(self.root, lock), str(seconds)],
            stdout=subprocess.PIPE)
        self.addCleanup(held.stdout.close)
        self.addCleanup(held.wait)
        self.addCleanup(held.kill)
        held.stdout.readline()  # locked

    def install(self, timeout=None, mode="build", missing="cmake", not_offered=""):
        env = dict(os.environ, APT_CONFIG=self.config, MISSING=missing, NOT_OFFERED=not_offered,
                   PATH=os.path.join(self.root, "bin") + ":" + os.environ["PATH"])
        if timeout is not None:
            env["QUILLABY_APT_LOCK_TIMEOUT"] = str(timeout)
        start = time.monotonic()
        r = subprocess.run(["bash", SCRIPT, mode], env=env, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, timeout=60)
        calls = []
        if os.path.exists(self.log):
            with open(self.log) as f:
                calls = f.read().splitlines()
        return r, time.monotonic() - start, calls

    def test_waits_for_dpkg_held_by_another_until_it_lets_go(self):
        self.hold("dpkg/lock-frontend", 3)
        r, took, calls = self.install()
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertIn(f"install-deps: waiting for {self.root}/dpkg/lock-frontend, which another "
                      "apt or dpkg holds (an unattended upgrade?), for at most ",
                      r.stdout.decode())
        self.assertGreaterEqual(took, 2.5)
        self.assertEqual([call.split(" ", 2)[2] for call in calls],
                         ["update -qq", "install -y -qq --no-install-recommends cmake"])
        for call in calls:
            option, value = call.split(" ")[1].split("=")
            self.assertEqual(option, "DPkg::Lock::Timeout")
            self.assertTrue(590 <= int(value) <= 600, call)

    def test_leaves_apt_to_report_a_lock_held_past_the_time_given(self):
        self.hold("lists/lock", 30)
        r, took, calls = self.install(timeout=2)
        self.assertIn(f"waiting for {self.root}/lists/lock", r.stdout.decode())
        self.assertLess(took, 10)
        self.assertEqual(calls[0], "-o DPkg::Lock::Timeout=0 update -qq")

    def test_a_package_only_some_tests_need_is_left_out_where_not_offered(self):
        r, took, calls = self.install(mode="test", missing="fusefat cmake",
                                      not_offered="fusefat")
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertIn("install-deps: fusefat is not offered here; the tests that need it skip",
                      r.stdout.decode())
        self.assertEqual(calls[1].split(" ", 2)[2],
                         "install -y -qq --no-install-recommends cmake")


if __name__ == "__main__":
    SCRIPT = sys.argv.pop(1)
    unittest.main()

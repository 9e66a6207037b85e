#!/usr/bin/env python3
"""XHTML pages stay XML: real pages that begin with an XML declaration (the
Debian Reference, from debian-reference-en) and our own XHTML fixtures are
converted as .xhtml files with quillaby-convert --in-place -r, and each must
still be well-formed and give the same document to libxml2's parser: its
canonical form, comments included, equal to that of the original.

Usage: xhtml_test.py QUILLABY-CONVERT FIXTURES-DIR DEBIAN-REFERENCE-DIR"""

import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

PROGRAM = None
FIXTURES = None
DEBIAN_REFERENCE = None
# Fewer XML-declared pages than this means the package is not there.
AT_LEAST = 10
OPTION_SETS = ([], ["--letters"], ["--links"])


def xml_declared_pages():
    pages = {}
    for path in sorted(glob.glob(os.path.join(DEBIAN_REFERENCE, "*.html"))):
        with open(path, "rb") as f:
            if f.read(5) == b"<?xml":
                pages["debian-reference-en/" + os.path.basename(path)] = path
    return pages


def canonical(path):
    """The canonical form of the document, or None when it is not well-formed."""
    r = subprocess.run(["xmllint", "--nonet", "--nowarning", "--c14n", path],
                       capture_output=True, check=False)
    return r.stdout if r.returncode == 0 else None


class XhtmlPagesTest(unittest.TestCase):
    def test_converted_xhtml_is_well_formed_and_the_same_document(self):
        pages = xml_declared_pages()
        self.assertGreaterEqual(
            len(pages), AT_LEAST,
            f"too few XML-declared pages under {DEBIAN_REFERENCE}: install "
            "debian-reference-en (scripts/install-deps.sh test)")
        for path in sorted(glob.glob(os.path.join(FIXTURES, "*.xhtml"))):
            pages["own/" + os.path.basename(path)] = path
        before = {}
        for name, path in pages.items():
            before[name] = canonical(path)
            self.assertIsNotNone(before[name], f"{name} is not well-formed to begin with")

        changed = 0
        for options in OPTION_SETS:
            with tempfile.TemporaryDirectory() as site:
                copies = {}
                for i, name in enumerate(pages):
                    copies[name] = os.path.join(site, f"{i:03}.xhtml")
                    shutil.copyfile(pages[name], copies[name])
                r = subprocess.run([PROGRAM, "--in-place", "-r", "-q", *options, site],
                                   capture_output=True, check=False)
                self.assertEqual(r.returncode, 0, r.stderr.decode())
                for name, copy in copies.items():
                    with self.subTest(page=name, options=options):
                        after = canonical(copy)
                        self.assertIsNotNone(after, f"{name} is no longer well-formed")
                        self.assertEqual(after, before[name])
                    with open(copy, "rb") as a, open(pages[name], "rb") as b:
                        changed += a.read() != b.read()
        # The conversion did something on the pages: they hold addresses and
        # numbers to hide.
        self.assertGreater(changed, 0)
        print(f"\n{len(pages)} XHTML pages ({len(pages) - len(glob.glob(os.path.join(FIXTURES, '*.xhtml')))}"
              f" from debian-reference-en), {len(OPTION_SETS)} option sets: every converted page "
              f"well-formed and canonically equal to its original; {changed} conversions changed "
              "the source", file=sys.stderr)


if __name__ == "__main__":
    DEBIAN_REFERENCE = sys.argv.pop(3)
    FIXTURES = sys.argv.pop(2)
    PROGRAM = sys.argv.pop(1)
    unittest.main(verbosity=1)

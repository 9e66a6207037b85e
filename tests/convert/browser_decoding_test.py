#!/usr/bin/env python3
"""Every character the converter reads, in every encoding browsers know that it
reads through its own code page or the system's iconv, against the Encoding
Standard's decoder: Debian's node-text-encoding, the Standard's own tables run
by node. (Node's built-in TextDecoder goes through ICU's converters, which
differ from the Standard too: Shift_JIS's control bytes, Big5's Hong Kong
characters.) A reference names the character it stands for, so wherever the converter or
a browser reads a character that a conversion writes as a reference (the
digits, the letters, "@", "¢", "é", ...), the two must read the same; bytes
the converter refuses leave the page as it is, which is always safe. Other
characters that the system's iconv reads otherwise (KOI8-U's "ў" at 0xAE,
GB18030's vertical forms, where the package's tables are older than the
Standard's) are counted and shown, not failed: no conversion writes them but
inside a --links value.

Usage: browser_decoding_test.py BROWSER_DECODING_DUMP. Exits 77 (skipped)
without node or node-text-encoding."""

import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77

SINGLE_BYTE = ["ibm866", "iso-8859-2", "iso-8859-3", "iso-8859-4", "iso-8859-5",
               "iso-8859-6", "iso-8859-7", "iso-8859-8", "iso-8859-8-i", "iso-8859-10",
               "iso-8859-13", "iso-8859-14", "iso-8859-15", "iso-8859-16", "koi8-r",
               "koi8-u", "macintosh", "windows-874", "windows-1250", "windows-1251",
               "windows-1252", "windows-1253", "windows-1254", "windows-1255",
               "windows-1256", "windows-1257", "windows-1258", "x-mac-cyrillic"]
DOUBLE_BYTE = ["gbk", "big5", "shift_jis", "euc-kr"]

# The characters a conversion writes as references outside a --links value:
# the always set and the letters.
CONVERTED = set(ord(c) for c in "@:.;*,?0123456789"
                "äöüßÖÜÄñÑéâàåçêëèïîìÅÉæÆôòûùÿáíóúÇ¢£¥ƒ") | set(
    range(ord("A"), ord("Z") + 1)) | set(range(ord("a"), ord("z") + 1))

NODE = r"""
delete globalThis.TextDecoder;
delete globalThis.TextEncoder;
const {TextDecoder} = require('text-encoding');
const fs = require('fs');
// The package reads ISO-8859-8-I, whose table is ISO-8859-8's, as nothing.
const name = process.argv[2] === 'iso-8859-8-i' ? 'iso-8859-8' : process.argv[2];
const decoder = new TextDecoder(name, {fatal: true});
const out = [];
for (const line of fs.readFileSync(0, 'latin1').split('\n')) {
    if (!line) continue;
    let text;
    try {
        text = [...decoder.decode(Buffer.from(line, 'hex'))]
            .map(c => c.codePointAt(0).toString(16)).join(' ') || '-';
    } catch (e) {
        text = '-';
    }
    out.push(line + '\t' + text);
}
fs.writeFileSync(1, out.join('\n') + '\n');
"""


def sequences(encoding):
    singles = [bytes([b]) for b in range(256)]
    if encoding in SINGLE_BYTE:
        return singles
    pairs = [bytes([lead, trail]) for lead in range(0x81, 0xFF) for trail in range(0x30, 0xFF)]
    if encoding in DOUBLE_BYTE:
        return singles + pairs
    if encoding == "gb18030":
        # Four bytes: the Basic Multilingual Plane's (leads 0x81 to 0x84),
        # where the Latin letters are, and a sample of the planes above.
        fours = [bytes([a, b, c, d]) for a in range(0x81, 0x85) for b in range(0x30, 0x3A)
                 for c in range(0x81, 0xFF) for d in range(0x30, 0x3A)]
        fours += [bytes([0x90, 0x30, c, d]) for c in range(0x81, 0xFF) for d in range(0x30, 0x3A)]
        return singles + pairs + fours
    if encoding == "euc-jp":
        return (singles + [bytes([lead, trail]) for lead in range(0x8E, 0xFF)
                           for trail in range(0xA1, 0xFF)]
                + [bytes([0x8F, lead, trail]) for lead in range(0xA1, 0xFF)
                   for trail in range(0xA1, 0xFF)])
    if encoding == "iso-2022-jp":
        back = b"\x1b(B"
        out = [bytes([b]) for b in range(0x80) if b not in (0x0E, 0x0F, 0x1B)]
        out += [b"\x1b(J" + bytes([b]) + back for b in range(0x21, 0x7F)]
        out += [b"\x1b(I" + bytes([b]) + back for b in range(0x21, 0x7F)]
        out += [escape + bytes([lead, trail]) + back for escape in (b"\x1b$B", b"\x1b$@")
                for lead in range(0x21, 0x7F) for trail in range(0x21, 0x7F)]
        return out
    raise ValueError(encoding)


def decoded(command, lines, **kwargs):
    result = subprocess.run(command, input="".join(line + "\n" for line in lines),
                            capture_output=True, text=True, check=True, **kwargs)
    return dict(row.split("\t") for row in result.stdout.splitlines())


def main():
    dump = sys.argv[1]
    node = shutil.which("node") or shutil.which("nodejs")
    environment = dict(os.environ, NODE_PATH="/usr/share/nodejs")
    if node is None or subprocess.run([node, "-e", "require('text-encoding')"],
                                      env=environment, capture_output=True).returncode != 0:
        print("node and node-text-encoding are needed (scripts/install-deps.sh test)")
        return SKIP
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        script = os.path.join(scratch, "decode.js")
        with open(script, "w") as f:
            f.write(NODE)
        for encoding in SINGLE_BYTE + DOUBLE_BYTE + ["gb18030", "euc-jp", "iso-2022-jp"]:
            lines = [s.hex() for s in sequences(encoding)]
            ours = decoded([dump, encoding], lines)
            theirs = decoded([node, script, encoding], lines, env=environment)
            read = refused = other = 0
            for line in lines:
                mine, browser = ours[line], theirs[line]
                if mine == "-":
                    refused += 1
                    continue
                read += 1
                if mine == browser:
                    continue
                if not any(int(c, 16) in CONVERTED for c in (mine + " " + browser).split()
                           if c != "-"):
                    other += 1
                    continue
                failures.append(f"{encoding} {line}: read as {mine}, browsers read {browser}")
            print(f"{encoding}: {read} sequences read, {refused} refused, {other} read as "
                  "another character than browsers read, none that a conversion writes")
    # Big5 pages with these were refused once, though browsers read them.
    big5 = decoded([dump, "big5"], ["a1fe", "a1c3"])
    if big5 != {"a1fe": "ff0f", "a1c3": "ffe3"}:
        failures.append(f"big5 A1FE and A1C3 read as {big5}")
    for failure in failures[:50]:
        print(failure)
    print(f"{len(failures)} sequences read otherwise than browsers read them")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

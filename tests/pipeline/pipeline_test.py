#!/usr/bin/env python3
"""Stock sites of real site generators, converted and checked as the README's
recipe has it: afterwards the check over every published file finds nothing,
and every page, feed and JSON file gives the same data as before, to an HTML
parser, to python3-feedparser and to a JSON parser.

Usage: pipeline_test.py QUILLABY_CONVERT SITES_DIR
"""
import html
import html.parser
import json
import os
import shutil
import subprocess
import sys
import tempfile

import feedparser

JSON_TYPES = ("application/ld+json", "application/json")


class Events(html.parser.HTMLParser):
    """A page as a parser reads it: tags with their attributes, text and
    comments, references decoded; JSON data blocks as the data they hold."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.events = []
        self.json_type = False

    def handle_starttag(self, tag, attrs):
        self.events.append(("start", tag, attrs))
        types = [v for k, v in attrs if k == "type"]
        self.json_type = tag == "script" and bool(types) and \
            (types[0] or "").strip().lower() in JSON_TYPES

    def handle_endtag(self, tag):
        self.events.append(("end", tag))
        self.json_type = False

    def handle_data(self, data):
        if self.json_type:
            try:
                self.events.append(("json", json.loads(data)))
                return
            except ValueError:
                pass
        self.events.append(("data", data))

    def handle_comment(self, data):
        self.events.append(("comment", data))

    def handle_decl(self, decl):
        self.events.append(("decl", decl))


def page_data(path):
    parser = Events()
    with open(path, encoding="utf-8") as f:
        parser.feed(f.read())
    parser.close()
    return parser.events


def feed_data(path):
    parsed = feedparser.parse(path)
    assert not parsed.bozo, f"{path}: {parsed.get('bozo_exception')}"
    plain = lambda value: html.unescape(value or "")
    feed = parsed.feed
    data = [parsed.version, plain(feed.get("title")), feed.get("link"),
            plain(feed.get("subtitle"))]
    for entry in parsed.entries:
        data.append([plain(entry.get("title")), entry.get("link"),
                     plain(entry.get("summary")),
                     [plain(c.value) for c in entry.get("content", [])],
                     [e.get("href") for e in entry.get("enclosures", [])]])
    return data


def is_feed(path):
    with open(path, "rb") as f:
        head = f.read(1024)
    return b"<rss" in head or b"<feed" in head or b"<rdf:RDF" in head


def site_data(root):
    data = {}
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            key = os.path.relpath(path, root)
            if name.endswith((".html", ".htm")):
                data[key] = page_data(path)
            elif name.endswith(".xml") and is_feed(path):
                data[key] = feed_data(path)
            elif name.endswith(".json"):
                with open(path, encoding="utf-8") as f:
                    data[key] = json.load(f)
    return data


# What the check may still find, by site: the plain copies of the sources that
# Sphinx publishes unless html_copy_source = False (the README says so).
LEFT = {"sphinx": "_sources/"}


def run(program, *args):
    return subprocess.run([program, *args], capture_output=True, text=True)


def main():
    program, sites = sys.argv[1], sys.argv[2]
    failures = 0
    for site in sorted(os.listdir(sites)):
        with tempfile.TemporaryDirectory() as temp:
            root = os.path.join(temp, site)
            shutil.copytree(os.path.join(sites, site), root)
            before = site_data(root)
            # The stock site publishes addresses in plain form.
            if run(program, "--check", "-r", "--include=*", root).returncode != 1:
                print(f"{site}: the check finds no address in the stock site")
                failures += 1
            converted = run(program, "--in-place", "-r", "--links", "--include=*.xml",
                            "--include=*.json", root)
            check = run(program, "--check", "-r", "--links", "--include=*", root)
            after = site_data(root)
            problems = []
            if converted.returncode != 0:
                problems.append(f"conversion: exit {converted.returncode}: {converted.stderr}")
            left = os.path.join(root, LEFT[site]) if site in LEFT else None
            found = [line for line in check.stdout.splitlines()
                     if not (left and line.startswith(left))]
            if check.returncode not in (0, 1) or found or check.stderr:
                problems.append(f"check: exit {check.returncode}: {found} {check.stderr}")
            for key in sorted(before):
                if before[key] != after.get(key):
                    problems.append(f"{key}: not the same data after the conversion")
            again = run(program, "--in-place", "-r", "-v", "--links", "--include=*.xml",
                        "--include=*.json", root)
            if ": converted\n" in again.stderr:
                problems.append(f"a second run converted again: {again.stderr}")
            kinds = sorted({os.path.splitext(k)[1] for k in before})
            print(f"{site}: {len(before)} files compared ({' '.join(kinds)})"
                  + ("" if problems else ", all the same, nothing left plain"))
            for problem in problems:
                print(f"  {problem}")
            failures += len(problems)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Real template sets, converted with --templates and built by their own
generators, build the same site as their sources as they were.

Usage: templates_test.py QUILLABY_CONVERT COMPARE_PAGES SITES_DIR

For each set whose generator is installed: its site is copied twice, the
template files (*.html) of one copy are converted in place with --templates,
as the pre-commit hook converts them, and both copies are built. The two
builds must hold the same files; each HTML page must parse to the same tree
(compare_pages, references decoded), every other file (feeds, sitemaps, JSON)
must be the same bytes. A set whose generator is missing is skipped; when
every one is, the test is (exit status 77).
"""

import glob
import gzip
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

CONVERT, COMPARE, SITES = sys.argv[1:4]


def run(args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kwargs)


def convert(root, dirs, extensions):
    """Converts the template files (by their extensions) under dirs of root in
    place; returns how many there are, how many changed, and the warnings."""
    paths = [os.path.join(root, d) for d in dirs]
    before = {p: open(p, "rb").read() for p in template_files(paths, extensions)}
    result = subprocess.run([CONVERT, "--in-place", "--templates", *before],
                            capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError(f"quillaby-convert failed: {result.stderr}")
    changed = sum(1 for p, text in before.items() if open(p, "rb").read() != text)
    return len(before), changed, result.stderr.replace(root + "/", "")


def template_files(paths, extensions):
    for path in paths:
        if os.path.isfile(path):
            yield path
        for folder, _, names in sorted(os.walk(path)):
            for name in sorted(names):
                if name.endswith(extensions):
                    yield os.path.join(folder, name)


def compare_builds(before, after, masks):
    """The differences between two builds, one line each."""
    problems = []
    files = {}
    for root in (before, after):
        files[root] = sorted(os.path.relpath(os.path.join(folder, name), root)
                             for folder, _, names in os.walk(root) for name in names)
    if files[before] != files[after]:
        return [f"files differ: {sorted(set(files[before]) ^ set(files[after]))}"]
    for name in files[before]:
        a, b = os.path.join(before, name), os.path.join(after, name)
        if name.endswith((".html", ".htm")):
            result = subprocess.run([COMPARE, a, b], capture_output=True, text=True)
            if result.returncode != 0:
                problems.append(f"{name}: {result.stdout.strip()}")
            continue
        x, y = open(a, "rb").read(), open(b, "rb").read()
        if name.endswith(".gz"):
            x, y = gzip.decompress(x), gzip.decompress(y)
        for pattern in masks.get(os.path.basename(name), []):
            x, y = re.sub(pattern, b"", x, count=1), re.sub(pattern, b"", y, count=1)
        if x != y:
            problems.append(f"{name}: not the same bytes")
    return problems


def hugo_embedded_templates(binary, out):
    """Writes the files of Hugo's embedded templates, read from its program:
    Go keeps an embedded file system as a table of entries of a name and the
    data (each a pointer and a length) and a 16-byte hash."""
    data = open(binary, "rb").read()
    sections = []
    for line in run(["readelf", "-S", "-W", binary]).stdout.splitlines():
        fields = line.replace("[ ", "[").split()
        if len(fields) > 6 and fields[0].startswith("[") and fields[2] == "PROGBITS":
            sections.append(tuple(int(f, 16) for f in fields[3:6]))

    def offset_of(address):
        for start, offset, size in sections:
            if start <= address < start + size:
                return address - start + offset
        return None

    def address_of(offset):
        for start, at, size in sections:
            if at <= offset < at + size:
                return offset - at + start
        return None

    name = b"embedded/templates/google_analytics.html"
    entry = -1
    at = data.find(name)
    while at != -1 and entry == -1:
        address = address_of(at)
        if address is not None:
            entry = data.find(struct.pack("<QQ", address, len(name)))
        at = data.find(name, at + 1)
    if entry == -1:
        raise AssertionError(f"no embedded templates found in {binary}")

    def read(at):
        name_at, name_length, data_at, data_length = struct.unpack("<QQQQ", data[at:at + 32])
        where = offset_of(name_at)
        if where is None or not 0 < name_length < 256:
            return None
        return data[where:where + name_length], offset_of(data_at), data_length

    first = entry
    while read(first - 48):
        first -= 48
    count = 0
    at = first
    while (found := read(at)) is not None:
        path, where, length = found
        path = path.decode()
        if not path.endswith("/") and path.startswith("embedded/templates/"):
            dest = os.path.join(out, path[len("embedded/templates/"):])
            os.makedirs(os.path.dirname(dest), exist_ok=True)
            with open(dest, "wb") as f:
                f.write(data[where:where + length] if where is not None else b"")
            count += 1
        at += 48
    return count


def hugo(work):
    """Hugo's embedded templates, each put where a site's own template of
    its name takes its place (layouts/_internal), and a site whose pages use
    those that need no network."""
    binary = shutil.which("hugo")
    if binary is None:
        return None
    site = os.path.join(work, "hugo")
    shutil.copytree(os.path.join(SITES, "hugo"), site)
    count = hugo_embedded_templates(binary, os.path.join(site, "layouts", "_internal"))
    version = run([binary, "version"]).stdout.split()[1]
    return {
        "name": f"Hugo {version}: its {count} embedded templates",
        "site": site,
        "convert": ["layouts"],
        "build": lambda src, out: run([binary, "--quiet", "-s", src, "-d", out]),
        "masks": {},
    }


def jekyll(work):
    """Jekyll's minima theme, its layouts and includes copied into a small
    site (a site's own file takes the theme's place), with jekyll-feed and
    jekyll-seo-tag."""
    binary = shutil.which("jekyll")
    themes = sorted(glob.glob("/usr/share/rubygems-integration/all/gems/minima-*"))
    if binary is None or not themes:
        return None
    site = os.path.join(work, "jekyll")
    shutil.copytree(os.path.join(SITES, "jekyll"), site)
    for folder in ("_layouts", "_includes"):
        shutil.copytree(os.path.join(themes[-1], folder), os.path.join(site, folder))
    version = run([binary, "--version"]).stdout.split()[-1]
    environment = dict(os.environ, JEKYLL_ENV="production")
    return {
        "name": f"Jekyll {version} with {os.path.basename(themes[-1])}",
        "site": site,
        "convert": ["_layouts", "_includes", "captures.html"],
        "build": lambda src, out: run([binary, "build", "--quiet", "--disable-disk-cache",
                                       "-s", src, "-d", out], env=environment),
        # The feed's time of building.
        "masks": {"feed.xml": [rb"<updated>[^<]*</updated>"]},
    }


def python_module_folder(script, module):
    """Where the Python of a generator's script finds a module."""
    interpreter = open(script).readline()[2:].split()
    return run([*interpreter, "-c", f"import {module}, os; print(os.path.dirname({module}.__file__))"]
               ).stdout.strip()


def copy_templates(source, dest):
    """The template files (*.html) of a theme's folder, at its top."""
    os.makedirs(dest, exist_ok=True)
    for name in sorted(os.listdir(source)):
        if name.endswith(".html"):
            shutil.copy(os.path.join(source, name), dest)


def sphinx(work, theme, language):
    """A Sphinx theme, its templates copied into the project's own templates
    folder (which comes first), the basic theme's beside them for one that
    extends it, built in a language."""
    binary = shutil.which("sphinx-build")
    if binary is None:
        return None
    basic = "/usr/share/sphinx/themes/basic"
    if not os.path.isdir(basic):
        basic = os.path.join(python_module_folder(binary, "sphinx"), "themes", "basic")
    site = os.path.join(work, f"sphinx-{theme}-{language}")
    shutil.copytree(os.path.join(SITES, "sphinx"), site)
    templates = os.path.join(site, "_templates")
    if theme == "basic":
        copy_templates(basic, templates)
    else:
        copy_templates(python_module_folder(binary, theme), templates)
        copy_templates(basic, os.path.join(templates, "basic"))
    version = run([binary, "--version"]).stdout.split()[-1]
    return {
        "name": f"Sphinx {version}, {theme} theme, {language}",
        "site": site,
        "convert": ["_templates"],
        "build": lambda src, out: run([binary, "-q", "-E", "-b", "html", "-D",
                                       f"language={language}", src, out],
                                      env=dict(os.environ, QUILLABY_THEME=theme)),
        # The build's own record of the sources' state.
        "masks": {".buildinfo": [rb"config: \w+"]},
        "skip": [".doctrees"],
    }


def mkdocs(work, theme, language):
    """One of MkDocs' built-in themes, its templates copied into the site's
    folder of overrides (which comes first), built in a language."""
    binary = shutil.which("mkdocs")
    if binary is None:
        return None
    site = os.path.join(work, f"mkdocs-{theme}-{language}")
    shutil.copytree(os.path.join(SITES, "mkdocs"), site)
    copy_templates(os.path.join(python_module_folder(binary, "mkdocs"), "themes", theme),
                   os.path.join(site, "overrides"))
    with open(os.path.join(site, "mkdocs.yml"), "a") as config:
        config.write(f"theme:\n  name: {theme}\n  custom_dir: overrides\n  locale: {language}\n")
    version = run([binary, "--version"]).stdout.split()[2]
    return {
        "name": f"MkDocs {version}, {theme} theme, {language}",
        "site": site,
        "convert": ["overrides"],
        # The time of building, from which its date in each page comes.
        "build": lambda src, out: run([binary, "build", "-q", "-f",
                                       os.path.join(src, "mkdocs.yml"), "-d", out],
                                      env=dict(os.environ, SOURCE_DATE_EPOCH="1704153600")),
        "masks": {},
    }


def rdoc(work):
    """RDoc's darkfish templates (ERB), copied as a template of another
    name where RDoc looks for templates, documenting a small Ruby file."""
    binary = shutil.which("rdoc")
    templates = sorted(glob.glob("/usr/lib/ruby/*/rdoc/generator/template/darkfish"))
    if binary is None or not templates:
        return None
    site = os.path.join(work, "rdoc")
    shutil.copytree(os.path.join(SITES, "rdoc"), site)
    shutil.copytree(templates[-1], os.path.join(site, "lib", "rdoc", "generator", "template", "copy"))
    version = run([binary, "--version"]).stdout.split()[-1]
    return {
        "name": f"RDoc {version}, darkfish templates (ERB)",
        "site": site,
        "convert": [os.path.join("lib", "rdoc", "generator", "template", "copy")],
        "extensions": (".rhtml",),
        "build": lambda src, out: run([binary, "--quiet", "-T", "copy", "-o", out,
                                       "contact.rb", "README.md"], cwd=src,
                                      env=dict(os.environ, RUBYLIB=os.path.join(src, "lib"))),
        "masks": {"created.rid": [rb"^[^\n]*\n"]},
    }


def eleventy(work):
    """A small blog in the shape of Eleventy's base blog starter (Nunjucks
    layouts, Liquid pages, YAML and JavaScript front matter, a bundle, a
    feed in XML and in JSON), built by Eleventy 3 from the npm registry.
    Skipped where npm is missing or the registry cannot be reached."""
    npm = shutil.which("npm")
    if npm is None:
        return None
    tools = os.path.join(work, "eleventy-tools")
    os.makedirs(tools)
    try:
        run([npm, "install", "--prefix", tools, "--no-audit", "--no-fund", "--silent",
             "@11ty/eleventy@3"], timeout=300)
    except (subprocess.CalledProcessError, subprocess.TimeoutExpired):
        return None
    binary = os.path.join(tools, "node_modules", ".bin", "eleventy")
    site = os.path.join(work, "eleventy")
    shutil.copytree(os.path.join(SITES, "eleventy"), site)
    version = run([binary, "--version"], cwd=site).stdout.strip()
    return {
        "name": f"Eleventy {version}",
        "site": site,
        # The templates of pages, not those of the feeds.
        "convert": ["_includes", "content/index.njk", "content/about.html", "content/blog"],
        "extensions": (".html", ".njk", ".liquid"),
        "build": lambda src, out: run([binary, "--quiet", "--output", out], cwd=src),
        "masks": {},
    }


SETS = [hugo, jekyll, rdoc, eleventy] + [
    (lambda work, t=theme, l=language, make=make: make(work, t, l))
    for make, themes in ((sphinx, ("basic", "alabaster")), (mkdocs, ("mkdocs", "readthedocs")))
    for theme in themes for language in ("en", "de")
]


def main():
    failures = []
    tried = 0
    with tempfile.TemporaryDirectory() as work:
        for make in SETS:
            found = make(work)
            if found is None:
                print("a generator is not installed: its set is skipped")
                continue
            tried += 1
            converted = found["site"] + "-converted"
            shutil.copytree(found["site"], converted)
            files, changed, warnings = convert(converted, found["convert"],
                                               found.get("extensions", (".html",)))
            builds = []
            for source in (found["site"], converted):
                out = source + "-out"
                try:
                    found["build"](source, out)
                except subprocess.CalledProcessError as error:
                    said = (error.stderr.strip() or error.stdout.strip())[-2000:]
                    if source == found["site"]:
                        # The generator of this release cannot build the set
                        # as it is: there is nothing to compare with.
                        print(f"{found['name']}: this generator cannot build the set as it "
                              f"is, so it is skipped: {said}")
                    else:
                        failures.append(f"{found['name']}: the build of {source} failed: {said}")
                    break
                builds.append(out)
            print(f"{found['name']}: {files} template files, {changed} changed by the conversion")
            if warnings:
                print("  " + warnings.strip().replace("\n", "\n  "))
            if len(builds) == 2:
                for skipped in found.get("skip", []):
                    for out in builds:
                        shutil.rmtree(os.path.join(out, skipped), ignore_errors=True)
                problems = compare_builds(*builds, found["masks"])
                failures += [f"{found['name']}: {p}" for p in problems]
                if not problems:
                    print("  the same site")
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    return 0 if tried else 77


if __name__ == "__main__":
    sys.exit(main())

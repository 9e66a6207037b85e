#!/bin/sh
# Builds the stock sites under sources/ with their generators and keeps their
# published folders under sites/, the files larger than 20 KB (the themes'
# scripts, style sheets and fonts, which hold no address) left out. Run it by
# hand after changing a source; the pipeline test reads sites/ only.
# Needs Debian's jekyll, jekyll-theme-minima, ruby-jekyll-feed,
# ruby-jekyll-seo-tag, hugo, mkdocs and python3-sphinx, and npm, which fetches
# Eleventy 2 and its RSS plugin into the build folder.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

keep() { # keep FROM NAME
    rm -rf "$here/sites/$2"
    mkdir -p "$here/sites/$2"
    (cd "$1" && find . -type f -size -21k) | while read -r f; do
        mkdir -p "$here/sites/$2/$(dirname "$f")"
        cp "$1/$f" "$here/sites/$2/$f"
    done
}

cp -r "$here/sources/." "$work/"
(cd "$work/jekyll" && jekyll build -q) && keep "$work/jekyll/_site" jekyll
(cd "$work/hugo" && hugo --quiet) && keep "$work/hugo/public" hugo
(cd "$work/mkdocs" && mkdocs build -q) && keep "$work/mkdocs/site" mkdocs
(cd "$work/sphinx" && sphinx-build -q -b html . _build/html) && keep "$work/sphinx/_build/html" sphinx
(cd "$work/eleventy" &&
    npm install --no-audit --no-fund @11ty/eleventy@2 @11ty/eleventy-plugin-rss@1 >/dev/null &&
    npx @11ty/eleventy --quiet) && keep "$work/eleventy/_site" eleventy

#!/usr/bin/env bash
# Builds the Debian package of this commit a second time, in a fresh clone in
# another folder and so at another time and under another path, and compares
# it byte for byte with the package in BUILD-DIR (from `make package`). When
# they differ, says which members of the package and which files in it do.
#
# The working tree must hold no uncommitted change to the files git tracks:
# the second build is of the commit.
#
# Usage: scripts/package-reproducible.sh BUILD-DIR
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 BUILD-DIR" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
project=$(cd "$(dirname "$0")/.." && pwd)
say() { printf 'package-reproducible: %s\n' "$*"; }

debs=("$build"/quillaby_*.deb)
[ -f "${debs[0]}" ] && [ ${#debs[@]} -eq 1 ] ||
    { say "need exactly one quillaby_*.deb in $build (run 'make package')" >&2; exit 1; }
first=${debs[0]}

if [ -n "$(git -C "$project" status --porcelain --untracked-files=no)" ]; then
    say "the working tree has uncommitted changes; commit them, then compare" >&2
    git -C "$project" status --short --untracked-files=no >&2
    exit 1
fi

tmp=$(mktemp -d /tmp/quillaby-second-build.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
git clone --quiet --no-hardlinks "$project" "$tmp/src"
git -C "$tmp/src" checkout --quiet --detach "$(git -C "$project" rev-parse HEAD)"
say "building $(git -C "$project" rev-parse --short HEAD) again in $tmp/src"
make -C "$tmp/src" package >"$tmp/build.log" 2>&1 || { tail -n 40 "$tmp/build.log" >&2; exit 1; }
second=$(echo "$tmp"/src/build-package/quillaby_*.deb)

if cmp -s "$first" "$second"; then
    say "identical: $(sha256sum "$first" | cut -d' ' -f1)  $(basename "$first")"
    exit 0
fi

say "DIFFERENT: $first and $second" >&2
for side in first second; do
    mkdir -p "$tmp/$side"
    deb=${!side}
    (cd "$tmp/$side" && ar x "$deb")
    dpkg-deb --ctrl-tarfile "$deb" | tar -tv --full-time >"$tmp/$side.control-list"
    dpkg-deb --fsys-tarfile "$deb" | tar -tv --full-time >"$tmp/$side.data-list"
    mkdir -p "$tmp/$side/root"
    dpkg-deb -x "$deb" "$tmp/$side/root"
done
for member in $(cd "$tmp/first" && ls); do
    [ -f "$tmp/first/$member" ] || continue
    cmp -s "$tmp/first/$member" "$tmp/second/$member" || say "member $member differs" >&2
done
diff "$tmp/first.data-list" "$tmp/second.data-list" >&2 || true
diff "$tmp/first.control-list" "$tmp/second.control-list" >&2 || true
diff -rq "$tmp/first/root" "$tmp/second/root" >&2 || true
exit 1

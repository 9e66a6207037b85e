#!/usr/bin/env bash
# Installs the Debian package from BUILD-DIR with apt, uses what it installed
# (the window under Xvfb, the converter on a file), checks that the settings go
# to the user's configuration folder and nothing under /usr changes, and removes
# the package again. Cleans up on every path.
#
# Usage: scripts/package-smoke.sh BUILD-DIR   (needs root or sudo; Xvfb,
# xdotool and python3 for the window part)
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 BUILD-DIR" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
scripts=$(cd "$(dirname "$0")" && pwd)

debs=("$build"/quillaby_*.deb)
if [ ! -f "${debs[0]}" ]; then
    echo "package-smoke: no quillaby_*.deb in $build (run 'make package')" >&2
    exit 1
fi
if [ ${#debs[@]} -ne 1 ]; then
    echo "package-smoke: more than one package in $build: ${debs[*]}" >&2
    exit 1
fi
deb=${debs[0]}

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi

# An installation that was there before is the user's: leave it alone.
if dpkg-query -W -f='${Status}' quillaby 2>/dev/null | grep -q 'install ok installed'; then
    echo "package-smoke: quillaby is already installed; remove it first (apt-get remove quillaby)" >&2
    exit 1
fi

tmp=$(mktemp -d)
installed=0
xvfb_pid=
app_pid=

cleanup() {
    local rc=$?
    if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
        kill "$app_pid" 2>/dev/null || true
        wait "$app_pid" 2>/dev/null || true
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
    fi
    if [ "$installed" -eq 1 ]; then
        echo "package-smoke: removing the package"
        DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get remove -y -qq quillaby >/dev/null || rc=1
    fi
    rm -rf "$tmp"
    if [ "$rc" -eq 0 ]; then
        echo "package-smoke: passed"
    else
        echo "package-smoke: FAILED" >&2
    fi
    exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
    echo "package-smoke: $*" >&2
    exit 1
}

# apt reads the local file as its own unprivileged user: give it a copy it can read.
cp "$deb" "$tmp/"
chmod 755 "$tmp"
chmod 644 "$tmp/$(basename "$deb")"

echo "package-smoke: installing $(basename "$deb")"
installed=1
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "$tmp/$(basename "$deb")" >/dev/null

for f in /usr/bin/quillaby-convert /usr/share/applications/quillaby.desktop \
    /usr/share/bash-completion/completions/quillaby-convert \
    /usr/share/icons/hicolor/16x16/apps/quillaby.png \
    /usr/share/icons/hicolor/32x32/apps/quillaby.png \
    /usr/share/icons/hicolor/256x256/apps/quillaby.png \
    /usr/share/icons/hicolor/scalable/apps/quillaby.svg; do
    [ -e "$f" ] || fail "$f was not installed"
done
dpkg -L quillaby >"$tmp/files"
grep -q '/man1/quillaby-convert\.1' "$tmp/files" || fail "the converter's man page was not installed"
grep -q '/man1/quillaby\.1' "$tmp/files" || fail "the window's man page was not installed"
dpkg-deb -f "$deb" Recommends | grep -qw qt6-wayland ||
    fail "the package does not recommend qt6-wayland"

# Nothing the package installed may change from here on, nor may anything
# appear beside the programs: settings belong to the user.
touch "$tmp/stamp"
sleep 1

# The converter, on a file.
printf '<p><a href="mailto:jane@example.org">Jane</a>, 555-0123.</p>\n' >"$tmp/page.html"
expected='<p><a href="mailto:jane&#64;example&#46;org">Jane</a>&#44; &#53;&#53;&#53;-&#48;&#49;&#50;&#51;&#46;</p>'
/usr/bin/quillaby-convert "$tmp/page.html" >"$tmp/page.out"
got=$(cat "$tmp/page.out")
[ "$got" = "$expected" ] || fail "converter gave: $got"
echo "package-smoke: quillaby-convert converted a file"

# The window, under its own X server, with a fresh home.
if [ ! -x /usr/bin/quillaby ]; then
    echo "package-smoke: SKIPPED the window: the package holds no /usr/bin/quillaby yet"
else
    mkdir -p "$tmp/home"
    read -r DISPLAY xvfb_pid < <(python3 "$scripts/xdisplay.py" start "$tmp/xvfb.log") ||
        fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
    export DISPLAY

    env -u XDG_CONFIG_HOME HOME="$tmp/home" QT_QPA_PLATFORM=xcb /usr/bin/quillaby \
        >"$tmp/app.log" 2>&1 &
    app_pid=$!
    window=
    for _ in $(seq 150); do
        window=$(xdotool search --onlyvisible --name '^Quillaby$' 2>/dev/null | head -n1 || true)
        [ -n "$window" ] && break
        kill -0 "$app_pid" 2>/dev/null || fail "quillaby ended before showing its window: $(cat "$tmp/app.log")"
        sleep 0.2
    done
    [ -n "$window" ] || fail "no window titled Quillaby appeared within 30 seconds"
    echo "package-smoke: the installed quillaby shows its window ($window)"

    # Close it as a window manager would, so that it stores its settings.
    python3 "$scripts/xdisplay.py" close "$window" || fail "cannot close the window"
    for _ in $(seq 100); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$app_pid" 2>/dev/null && fail "quillaby did not end within 10 seconds of closing its window"
    app_rc=0
    wait "$app_pid" || app_rc=$?
    app_pid=
    [ "$app_rc" -eq 0 ] || fail "quillaby exited with $app_rc: $(cat "$tmp/app.log")"
    echo "package-smoke: the window closed and quillaby exited 0"

    # Where the settings went. The settings file's name is in the program
    # once the settings code is.
    if grep -q 'quorvel\.ini' /usr/bin/quillaby; then
        stored=$(find "$tmp/home/.config" -type f 2>/dev/null | head -n1)
        [ -n "$stored" ] || fail "no settings file under ~/.config after closing the window"
        echo "package-smoke: settings stored in ~${stored#"$tmp/home"}"
    else
        echo "package-smoke: SKIPPED the settings: the program does not store any yet"
    fi
fi

changed=$( (find /usr/bin -newer "$tmp/stamp" \( -iname '*quillaby*' -o -iname '*.ini' -o -iname '*.conf' \)
    find /usr -xdev -name 'quorvel.ini*'
    xargs -d '\n' -I{} find {} -maxdepth 0 -type f -newer "$tmp/stamp" <"$tmp/files") 2>/dev/null || true)
[ -z "$changed" ] || fail "files under /usr changed while the programs ran: $changed"

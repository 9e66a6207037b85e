#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Quillaby need,
# and only those that are missing, on Debian 12 (bookworm) and 13 (trixie).
# Usage: install-deps.sh [build|test|package|cross|all]
#   build    what `make run` needs to build the program
#   test     and what the tests, benchmarks and fuzzers need (`make test`)
#   package  and what checks the Debian package (`make package-check`)
#   cross    build's and what `make cross-check` needs
#   all      build, test and package (the default)
#
# Names are the releases' unversioned ones (clang, not clang-14), so that each
# release gets its own default. Where the releases name a package differently,
# the list holds "first|second": the first name apt could install is installed,
# and either one installed already counts. A name that ends in "?" is
# installed only where apt offers it: the tests that need it skip without it.
set -euo pipefail

build_pkgs=(cmake g++ make pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
            libacl1-dev libattr1-dev
            librsvg2-bin scdoc fonts-dejavu-core libsimdjson-dev
            qt6-l10n-tools qt6-translations-l10n)
test_pkgs=(libgtest-dev libgmock-dev libbenchmark-dev clang clang-format libclang-rt-dev
           xvfb xdotool xclip x11-apps openbox python3 imagemagick libgumbo-dev python3-doc
           sqlite3-doc libjs-jquery-ui-docs libjs-bootstrap5-doc apache2-doc pre-commit
           debian-reference-en libxml2-utils nodejs node-text-encoding rsync eatmydata python3-feedparser
           desktop-file-utils appstream dpkg-dev file
           dbus-daemon at-spi2-core python3-gi gir1.2-atspi-2.0
           weston qt6-wayland wl-clipboard
           btrfs-progs dosfstools fusefat?
           # The site generators of the templates test (tests/templates):
           # about 50 seconds to install on a clean Debian 12 root; the test
           # skips the sets whose generator is missing.
           hugo? jekyll? jekyll-theme-minima? ruby-jekyll-feed? ruby-jekyll-seo-tag?
           python3-sphinx? mkdocs?)
# Only `make cross-check` needs these: the cross compilers for arm64 and s390x,
# Google Test's sources to build for them, and qemu-user to run what they build.
# apt is told of those processors' packages too (dpkg --add-architecture):
# cross-check fetches the few libraries the cross compilers lack, and unpacks
# them for its builds alone; nothing of another processor is installed.
cross_pkgs=(g++-aarch64-linux-gnu g++-s390x-linux-gnu googletest qemu-user python3)
cross_archs=(arm64 s390x)
package_pkgs=(lintian)

case "${1:-all}" in
build) want=("${build_pkgs[@]}") ;;
test) want=("${build_pkgs[@]}" "${test_pkgs[@]}") ;;
package | all) want=("${build_pkgs[@]}" "${test_pkgs[@]}" "${package_pkgs[@]}") ;;
cross) want=("${build_pkgs[@]}" "${cross_pkgs[@]}") ;;
*) echo "usage: $0 [build|test|package|cross|all]" >&2; exit 2 ;;
esac

installed() {
    [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]
}

# The first of the "|"-separated names that apt could install here; none for
# a name that ends in "?" and is not offered.
offered() {
    local name entry=${1%\?}
    case "$1" in *"|"* | *"?") ;; *) echo "$1" && return 0 ;; esac
    for name in ${entry//|/ }; do
        if apt-get install --simulate --no-install-recommends -qq "$name" >/dev/null 2>&1; then
            echo "$name"
            return 0
        fi
    done
    if [ "$entry" != "$1" ]; then
        echo "install-deps: $entry is not offered here; the tests that need it skip" >&2
        return 0
    fi
    echo "install-deps: no package of these names is offered here: ${entry//|/, }" >&2
    return 1
}

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi

# Another apt or dpkg may hold apt's locks for minutes (unattended-upgrades
# runs right after a machine boots): apt-get waits for them up to
# QUILLABY_APT_LOCK_TIMEOUT seconds in all (default 600), and says so. The
# locks lie where apt's configuration puts them.
lock_timeout=${QUILLABY_APT_LOCK_TIMEOUT:-600}
eval "$(apt-config shell status Dir::State::status/f lists Dir::State::Lists/d \
                        archives Dir::Cache::Archives/d)"
apt_locks=("${status%/*}/lock-frontend" "${status%/*}/lock" "${lists}lock" "${archives}lock")

# The first of apt_locks that a process holds, if any: apt and dpkg take
# fcntl locks, which /proc/locks lists by device and inode.
held_lock() {
    local lock inode
    for lock in "${apt_locks[@]}"; do
        inode=$(stat -c %i "$lock" 2>/dev/null) || continue
        if awk -v inode="$inode" '$2 != "->" { n = split($6, id, ":"); if (id[n] == inode) held = 1 }
                                  END { exit !held }' /proc/locks 2>/dev/null; then
            echo "$lock"
            return 0
        fi
    done
    return 1
}

# apt-get, once no other apt or dpkg holds a lock it takes. apt-get itself
# waits for dpkg's lock (DPkg::Lock::Timeout), but not apt-get update for the
# lock of the package lists, hence the wait here first.
apt_get() {
    local lock told=0
    while lock=$(held_lock) && [ "$SECONDS" -lt "$lock_timeout" ]; do
        if [ "$told" -eq 0 ]; then
            echo "install-deps: waiting for $lock, which another apt or dpkg holds" \
                 "(an unattended upgrade?), for at most $((lock_timeout - SECONDS)) s"
            told=1
        fi
        sleep 1
    done
    local left=$((lock_timeout - SECONDS))
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=$((left > 0 ? left : 0)) "$@"
}

update=0
if [ "${1:-all}" = cross ]; then
    for arch in "${cross_archs[@]}"; do
        if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
            "${sudo[@]}" dpkg --add-architecture "$arch"
            update=1
        fi
    done
fi

missing=()
for entry in "${want[@]}"; do
    found=0
    names=${entry%\?}
    for name in ${names//|/ }; do
        installed "$name" && found=1 && break
    done
    [ "$found" -eq 1 ] || missing+=("$entry")
done
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -eq 0 ]; then
    [ "$update" -eq 1 ] && apt_get update -qq
    exit 0
fi
apt_get update -qq
names=()
for entry in "${missing[@]}"; do
    name=$(offered "$entry") || exit 1
    [ -z "$name" ] || names+=("$name")
done
[ ${#names[@]} -gt 0 ] || exit 0
echo "Installing: ${names[*]}"
apt_get install -y -qq --no-install-recommends "${names[@]}"

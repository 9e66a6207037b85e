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
# and either one installed already counts.
set -euo pipefail

build_pkgs=(cmake g++ make pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
            libacl1-dev libattr1-dev
            librsvg2-bin scdoc fonts-dejavu-core libsimdjson-dev)
test_pkgs=(libgtest-dev libgmock-dev libbenchmark-dev clang clang-format libclang-rt-dev
           xvfb xdotool xclip x11-apps openbox python3 imagemagick libgumbo-dev python3-doc
           sqlite3-doc libjs-jquery-ui-docs libjs-bootstrap5-doc apache2-doc pre-commit
           debian-reference-en libxml2-utils python3-feedparser
           desktop-file-utils appstream dpkg-dev file
           dbus-daemon at-spi2-core python3-gi gir1.2-atspi-2.0
           weston qt6-wayland wl-clipboard)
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

# The first of the "|"-separated names that apt could install here.
offered() {
    local name
    case "$1" in *"|"*) ;; *) echo "$1" && return 0 ;; esac
    for name in ${1//|/ }; do
        if apt-get install --simulate --no-install-recommends -qq "$name" >/dev/null 2>&1; then
            echo "$name"
            return 0
        fi
    done
    echo "install-deps: no package of these names is offered here: ${1//|/, }" >&2
    return 1
}

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi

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
    for name in ${entry//|/ }; do
        installed "$name" && found=1 && break
    done
    [ "$found" -eq 1 ] || missing+=("$entry")
done
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -eq 0 ]; then
    [ "$update" -eq 1 ] && "${sudo[@]}" apt-get update -qq
    exit 0
fi
"${sudo[@]}" apt-get update -qq
names=()
for entry in "${missing[@]}"; do
    name=$(offered "$entry") || exit 1
    names+=("$name")
done
echo "Installing: ${names[*]}"
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${names[@]}"

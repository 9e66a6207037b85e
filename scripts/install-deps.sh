#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Quillaby need,
# and only those that are missing. Usage: install-deps.sh [build|test|all]
set -euo pipefail

build_pkgs=(cmake g++ make pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
            librsvg2-bin scdoc fonts-dejavu-core)
test_pkgs=(libgtest-dev libgmock-dev libbenchmark-dev clang clang-format libclang-rt-14-dev
           xvfb xdotool xclip x11-apps openbox python3 imagemagick libgumbo-dev python3-doc
           sqlite3-doc libjs-jquery-ui-docs libjs-bootstrap5-doc
           desktop-file-utils appstream dpkg-dev file
           dbus-daemon at-spi2-core python3-gi gir1.2-atspi-2.0
           weston qt6-wayland wl-clipboard)

case "${1:-all}" in
build) want=("${build_pkgs[@]}") ;;
test | all) want=("${build_pkgs[@]}" "${test_pkgs[@]}") ;;
*) echo "usage: $0 [build|test|all]" >&2; exit 2 ;;
esac

missing=()
for p in "${want[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"

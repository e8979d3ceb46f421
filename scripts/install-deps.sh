#!/usr/bin/env bash
# Installs what building and testing Peekaboo needs on Debian, when it is
# missing. As root it installs; otherwise it lists what is missing and fails.
set -euo pipefail

packages=(
    cmake g++ make pkg-config
    libgtest-dev libbenchmark-dev
    libfreetype-dev libfontconfig-dev fonts-dejavu-core
    libx11-dev libxext-dev libxtst-dev libxcursor-dev libxfixes-dev libxrandr-dev libxinerama-dev libpng-dev
    libwayland-dev libwayland-bin wayland-protocols
    xvfb xserver-xephyr openbox tint2 xcompmgr i3-wm googletest
    weston sway grim xwayland
    g++-mingw-w64-i686
    wine wine32:i386
    clang libclang-rt-dev valgrind
    # The packages and their checks: dpkg-shlibdeps and the file command
    # for CPack's .deb, the desktop's validators, wrestool for the exe's
    # resources, man for the manual page.
    dpkg-dev file desktop-file-utils appstream icoutils man-db
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]}" >&2
    echo "Install them as root (or run this script as root):" >&2
    echo "  dpkg --add-architecture i386 && apt-get update && apt-get install -y ${missing[*]}" >&2
    exit 1
fi

echo "Installing: ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q "${missing[@]}"

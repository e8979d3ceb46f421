#!/usr/bin/env bash
# Builds Peekaboo and installs the native program under a prefix in the
# freedesktop layout: bin/peekaboo, share/applications/peekaboo.desktop, its
# icon in the hicolor theme, its AppStream metainfo and its manual page.
# The prefix is the argument, else /usr/local as root and ~/.local
# otherwise (where desktops also look for programs' entries and icons).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PEEKABOO_BUILD_DIR:-$root/build}"

case $# in
    0)
        if [ "$(id -u)" -eq 0 ]; then
            prefix=/usr/local
        else
            prefix="$HOME/.local"
        fi
        ;;
    1) prefix="$(realpath -m -- "$1")" ;;
    *) echo "usage: $0 [prefix]" >&2; exit 2 ;;
esac

"$root/scripts/install-deps.sh"
PEEKABOO_BUILD_DIR="$build" "$root/scripts/build.sh"
cmake --install "$build" --prefix "$prefix" --strip
echo "Peekaboo is installed under $prefix: $prefix/bin/peekaboo"

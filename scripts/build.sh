#!/usr/bin/env bash
# Builds everything into build/ (or $PEEKABOO_BUILD_DIR): the native tree
# with the host tools and the tests, and inside it the 32-bit Windows
# program build/win32/app/peekaboo.exe.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PEEKABOO_BUILD_DIR:-$root/build}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)"

#!/usr/bin/env bash
# Builds everything: the native build (host tools, unit and end-to-end tests)
# and the 32-bit Windows program build/win32/app/peekaboo.exe.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PEEKABOO_BUILD_DIR:-$root/build}"
jobs="$(nproc 2>/dev/null || echo 2)"

cmake -S "$root" -B "$build/native" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build/native" -j "$jobs"

cmake -S "$root" -B "$build/win32" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DPEEKABOO_HOST_TOOLS_DIR="$build/native/bin" >/dev/null
cmake --build "$build/win32" -j "$jobs"

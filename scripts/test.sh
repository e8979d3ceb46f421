#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs every test: unit
# tests on the in-memory window system and end-to-end tests of the real
# programs on a private Xvfb (the Windows build under Wine).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PEEKABOO_BUILD_DIR:-$root/build}"

"$root/scripts/install-deps.sh"
PEEKABOO_BUILD_DIR="$build" "$root/scripts/build.sh"

# Screenshots of failing end-to-end tests land here.
export E2E_ARTIFACTS_DIR="${E2E_ARTIFACTS_DIR:-$build/e2e-artifacts}"
cd "$build"
ctest --output-on-failure -j "$(nproc 2>/dev/null || echo 2)"

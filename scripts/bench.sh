#!/usr/bin/env bash
# Builds and runs the benchmarks; they print figures and never fail.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PEEKABOO_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
PEEKABOO_BUILD_DIR="$build" "$root/scripts/build.sh"
"$build/bin/hook_benchmark" "$@"
"$build/bin/wine_hook_benchmark"
"$build/bin/startup_benchmark"
"$build/bin/x11_benchmark"

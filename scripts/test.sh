#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs every test: unit
# tests on the in-memory window system, end-to-end tests and a shortened
# random-input soak of the real programs on a private Xvfb (the Windows
# build under Wine); then the native tree again with the address and
# undefined-behaviour sanitizers, and a short run of each fuzzer.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PEEKABOO_BUILD_DIR:-$root/build}"
sanitize="${PEEKABOO_SANITIZE_BUILD_DIR:-$root/build-sanitize}"
fuzz="${PEEKABOO_FUZZ_BUILD_DIR:-$root/build-fuzz}"
jobs="$(nproc 2>/dev/null || echo 2)"

"$root/scripts/install-deps.sh"
begun=$SECONDS
started=$SECONDS
PEEKABOO_BUILD_DIR="$build" "$root/scripts/build.sh"

# Screenshots of failing end-to-end tests land here.
export E2E_ARTIFACTS_DIR="${E2E_ARTIFACTS_DIR:-$build/e2e-artifacts}"
(cd "$build" && ctest --output-on-failure -j "$jobs")
echo "Build and tests: $((SECONDS - started)) s"

# The native unit tests and end-to-end runs built with the sanitizers: any
# report ends its test. The Windows program is not built in this tree.
started=$SECONDS
cmake -S "$root" -B "$sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPEEKABOO_SANITIZE=ON \
    -DPEEKABOO_BUILD_WINDOWS=OFF >/dev/null
cmake --build "$sanitize" -j "$jobs"
(cd "$sanitize" && E2E_ARTIFACTS_DIR="$sanitize/e2e-artifacts" \
    ctest --output-on-failure -j "$jobs" -E 'windows|_fuzz_smoke$')
echo "Sanitizer build and tests: $((SECONDS - started)) s"

# The fuzzers, with clang, for a few seconds each over their seeds.
started=$SECONDS
CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPEEKABOO_FUZZ=ON \
    -DPEEKABOO_BUILD_WINDOWS=OFF >/dev/null
cmake --build "$fuzz" -j "$jobs" --target layout_fuzzer bitmap_fuzzer fuzz_seeds
(cd "$fuzz" && ctest --output-on-failure -R '_fuzz_smoke$')
echo "Fuzz build and smoke runs: $((SECONDS - started)) s"
echo "Whole test command (after the packages): $((SECONDS - begun)) s"

#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs every test: unit
# tests on the in-memory window system, end-to-end tests and a shortened
# random-input soak of the real programs, each on a private Xvfb (the
# Windows build under Wine, in a prefix of its own); the native tree again
# with the address and undefined-behaviour sanitizers, and a short run of
# each fuzzer.
#
# After the plain build, the sanitizer and fuzz trees build beside the
# plain tree's tests, on a third of the cores and at a low priority, so that
# the end-to-end tests' timed pointer input keeps its time; the fuzzers run
# right after their build, the sanitizer tree's tests once the plain tree's
# have ended.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PEEKABOO_BUILD_DIR:-$root/build}"
sanitize="${PEEKABOO_SANITIZE_BUILD_DIR:-$root/build-sanitize}"
fuzz="${PEEKABOO_FUZZ_BUILD_DIR:-$root/build-fuzz}"
cores="$(nproc 2>/dev/null || echo 2)"
# At least two: on a small machine the side builds go on alone once the
# plain tree's tests have ended.
side_jobs=$((cores / 3 > 2 ? cores / 3 : 2))
test_jobs=$((cores - side_jobs > 2 ? cores - side_jobs : 2))

"$root/scripts/install-deps.sh"
begun=$SECONDS
started=$SECONDS
PEEKABOO_BUILD_DIR="$build" "$root/scripts/build.sh"
echo "Build: $((SECONDS - started)) s"

# Runs "$@" in the background, its output in <log>; part_wait says how it went.
declare -A part_pid part_log
part_start() {
    local name="$1" log="$2"
    shift 2
    mkdir -p "$(dirname "$log")"
    part_log[$name]="$log"
    (
        started=$SECONDS
        status=0
        "$@" >"$log" 2>&1 || status=$?
        echo "$name: $((SECONDS - started)) s" >>"$log"
        exit "$status"
    ) &
    part_pid[$name]=$!
}
failed=()
part_wait() {
    local name="$1"
    if wait "${part_pid[$name]}"; then
        tail -n 1 "${part_log[$name]}"
    else
        echo "FAILED: $name; the end of ${part_log[$name]}:"
        tail -n 60 "${part_log[$name]}"
        failed+=("$name")
    fi
}

# The native tree with the sanitizers (the Windows program is not built in
# it), and the fuzzers with clang, each run for a few seconds over its seeds.
# Chained with &&: set -e does not hold inside a function that runs as the
# left side of ||.
side_trees() {
    cmake -S "$root" -B "$sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPEEKABOO_SANITIZE=ON \
        -DPEEKABOO_BUILD_WINDOWS=OFF >/dev/null &&
    nice -n 15 cmake --build "$sanitize" -j "$side_jobs" &&
    CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPEEKABOO_FUZZ=ON \
        -DPEEKABOO_BUILD_WINDOWS=OFF >/dev/null &&
    nice -n 15 cmake --build "$fuzz" -j "$side_jobs" --target layout_fuzzer bitmap_fuzzer table_fuzzer fuzz_seeds &&
    (cd "$fuzz" && nice -n 15 ctest --output-on-failure -R '_fuzz_smoke$')
}
part_start "Sanitizer and fuzz builds, fuzz smoke runs" "$sanitize/side-trees.log" side_trees

# Screenshots of failing end-to-end tests land here, a folder per test.
export E2E_ARTIFACTS_DIR="${E2E_ARTIFACTS_DIR:-$build/e2e-artifacts}"
started=$SECONDS
(cd "$build" && ctest --output-on-failure -j "$test_jobs") || failed+=("Tests")
echo "Tests: $((SECONDS - started)) s"

# The native unit tests and end-to-end runs built with the sanitizers: any
# report ends its test.
part_wait "Sanitizer and fuzz builds, fuzz smoke runs"
# Run whatever of the sanitizer tree was built, even when the fuzz part failed.
if [ -x "$sanitize/bin/e2e_suite" ]; then
    started=$SECONDS
    (cd "$sanitize" && E2E_ARTIFACTS_DIR="$sanitize/e2e-artifacts" \
        ctest --output-on-failure -j "$cores" -E 'windows|_fuzz_smoke$') || failed+=("Sanitizer tests")
    echo "Sanitizer tests: $((SECONDS - started)) s"
fi

if [ ${#failed[@]} -ne 0 ]; then
    echo "Failed: ${failed[*]}"
fi
echo "Whole test command (after the packages): $((SECONDS - begun)) s"
[ ${#failed[@]} -eq 0 ]

#!/usr/bin/env bash
# Builds in release mode and runs every benchmark, then prints one table:
# figure, value, baseline, ratio, target. Benchmarks print figures; they
# never fail on one. Each program's detail goes to build-release/bench-*.log.
#   scripts/bench.sh            the full run (a few minutes)
#   scripts/bench.sh --quick    a short smoke run of the same figures
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PEEKABOO_BENCH_BUILD_DIR:-$root/build-release}"
quick=0
[ "${1:-}" = "--quick" ] && quick=1

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPEEKABOO_BUILD_WINDOWS=ON >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target framework_benchmark x11_benchmark process_benchmark wayland_benchmark

rows="$build/bench-rows.tsv"
: >"$rows"
if [ "$quick" = 1 ]; then
    framework_args=(--benchmark_min_time=0.05)
    process_args=(--runs 3 --steps 100 --idle-seconds 2)
    wayland_args=(--rounds 3 --steps 100 --idle-seconds 2)
else
    framework_args=(--benchmark_repetitions=5)
    process_args=()
    wayland_args=()
fi
# run <log name> <command...>: its rows join the table, the rest stays in the log.
run() {
    local log="$build/bench-$1.log"
    shift
    "$@" >"$log" 2>&1 || echo "$(basename "$1") failed; see $log" >&2
    grep -h '^row' "$log" | cut -f2- >>"$rows" || true
}
run framework "$build/bin/framework_benchmark" "${framework_args[@]}"
run x11 "$build/bin/x11_benchmark" "${framework_args[@]}"
run native "$build/bin/process_benchmark" native "${process_args[@]}"
run wine "$build/bin/process_benchmark" windows "${process_args[@]}"
run wayland "$build/bin/wayland_benchmark" "${wayland_args[@]}"

{
    printf 'figure\tvalue\tbaseline\tratio\ttarget\n'
    cat "$rows"
} | column -t -s $'\t'

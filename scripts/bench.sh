#!/usr/bin/env bash
# Builds in release mode and runs every benchmark, then prints the native
# program's table (a column per program measured: the fair Xlib baseline and
# the ratio to it, the target, the other baselines and the toolkit peers)
# and one table of every other figure: figure, value, baseline, ratio,
# target. Benchmarks print figures; they never fail on one. Each program's
# detail goes to build-release/bench-*.log.
#   scripts/bench.sh            the full run (a few minutes)
#   scripts/bench.sh --quick    a short smoke run of the same figures
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PEEKABOO_BENCH_BUILD_DIR:-$root/build-release}"
quick=0
[ "${1:-}" = "--quick" ] && quick=1

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPEEKABOO_BUILD_WINDOWS=ON >/dev/null
cmake --build "$build" -j "${PEEKABOO_BENCH_JOBS:-$(nproc 2>/dev/null || echo 2)}" --target framework_benchmark x11_benchmark process_benchmark wayland_benchmark

# The toolkit peers the native program is measured against, as
# --subject NAME=PATH arguments of process_benchmark.
subject_args=()

rows="$build/bench-rows.tsv"
tables="$build/bench-tables.tsv"
: >"$rows"
: >"$tables"
if [ "$quick" = 1 ]; then
    framework_args=(--benchmark_min_time=0.05)
    process_args=(--runs 3 --resize-rounds 1 --steps 100 --idle-seconds 2)
    wayland_args=(--rounds 3 --steps 100 --idle-seconds 2)
else
    framework_args=(--benchmark_repetitions=5)
    process_args=()
    wayland_args=()
fi
# run <log name> <command...>: its rows join the tables, the rest stays in the log.
run() {
    local log="$build/bench-$1.log"
    shift
    "$@" >"$log" 2>&1 || echo "$(basename "$1") failed; see $log" >&2
    grep -h '^row' "$log" | cut -f2- >>"$rows" || true
    grep -h '^table' "$log" | cut -f2- >>"$tables" || true
}
run framework "$build/bin/framework_benchmark" "${framework_args[@]}"
run x11 "$build/bin/x11_benchmark" "${framework_args[@]}"
run native "$build/bin/process_benchmark" native "${process_args[@]}" "${subject_args[@]}"
run wine "$build/bin/process_benchmark" windows "${process_args[@]}"
run wayland "$build/bin/wayland_benchmark" "${wayland_args[@]}"

# Each table of its own (its first line is its header), then the main one.
for name in $(cut -f1 "$tables" | awk '!seen[$0]++'); do
    echo "== $name"
    awk -F'\t' -v name="$name" '$1 == name' "$tables" | cut -f2- | column -t -s $'\t'
    echo
done
echo "== every other figure"
{
    printf 'figure\tvalue\tbaseline\tratio\ttarget\n'
    cat "$rows"
} | column -t -s $'\t'

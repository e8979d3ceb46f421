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

# Further programs for the native table beside the toolkit peers (below), as
# --subject NAME=PATH arguments of process_benchmark:
# PEEKABOO_BENCH_SUBJECTS="name=path,..." names them, as the subjects'
# contract test takes them.
subject_args=()
IFS=',' read -ra more_subjects <<<"${PEEKABOO_BENCH_SUBJECTS:-}"
for subject in "${more_subjects[@]}"; do
    [ -n "$subject" ] && subject_args+=(--subject "$subject")
done
# PEEKABOO_BENCH_COMPARE="name=path,..." adds columns that are no peers to
# lead, such as an earlier build of Peekaboo for a before-and-after table.
IFS=',' read -ra compared <<<"${PEEKABOO_BENCH_COMPARE:-}"
for subject in "${compared[@]}"; do
    [ -n "$subject" ] && subject_args+=(--compare "$subject")
done

# --- The native benchmark's toolkit peers (benchmarks/peers) ---------------
# SDL2, GTK3 and Qt5 programs doing Peekaboo's job. Only this script installs
# their -dev packages and builds them: the build and the tests need neither.
# They embed the artwork the build above made (xlib_shm_minimal's
# scene_art.cpp). peer_subjects holds the driver's arguments for them.
peer_packages=(libsdl2-dev libgtk-3-dev qtbase5-dev)
missing_peer_packages=()
for package in "${peer_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing_peer_packages+=("$package")
done
if [ "${#missing_peer_packages[@]}" -gt 0 ]; then
    if [ "$(id -u)" != 0 ]; then
        echo "bench.sh: the toolkit peers need ${missing_peer_packages[*]}; run as root, or first:" >&2
        echo "  sudo apt-get install ${missing_peer_packages[*]}" >&2
        exit 1
    fi
    echo "bench.sh: installing ${missing_peer_packages[*]} for the toolkit peers" >&2
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing_peer_packages[@]}" >/dev/null
fi
peers_build="$build/peers"
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target xlib_shm_minimal
cmake -S "$root/benchmarks/peers" -B "$peers_build" -DCMAKE_BUILD_TYPE=Release -DPEEKABOO_BUILD_DIR="$build" >/dev/null
cmake --build "$peers_build" -j "$(nproc 2>/dev/null || echo 2)"
peer_subjects=(
    --subject "sdl2=$peers_build/peer_sdl2"
    --subject "gtk3=$peers_build/peer_gtk3"
    --subject "qt5=$peers_build/peer_qt5"
)
# --- end of the toolkit peers ---------------------------------------------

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
run native "$build/bin/process_benchmark" native "${process_args[@]}" "${peer_subjects[@]}" "${subject_args[@]}"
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

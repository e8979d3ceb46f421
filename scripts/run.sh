#!/usr/bin/env bash
# Installs what is missing, builds, and starts the native peekaboo
# (build/bin/peekaboo). With --wine it starts the Windows build,
# build/win32/app/peekaboo.exe, under Wine in a throw-away Wine prefix
# instead. The native program runs on Wayland when WAYLAND_DISPLAY is set;
# without a display it needs, it starts a private Xvfb and says so. The
# program runs until it is closed or this script is stopped.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PEEKABOO_BUILD_DIR:-$root/build}"

mode=native
case "${1:-}" in
    "") ;;
    --wine) mode=wine ;;
    *) echo "usage: $0 [--wine]" >&2; exit 2 ;;
esac

"$root/scripts/install-deps.sh"
PEEKABOO_BUILD_DIR="$build" "$root/scripts/build.sh"

scratch="$(mktemp -d -t peekaboo-run.XXXXXX)"
xvfb_pid=""
cleanup() {
    if [ "$mode" = wine ]; then
        WINEPREFIX="$scratch/prefix" wineserver -k 2>/dev/null || true
    fi
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

# A Wayland session is enough for the native program; Wine needs X.
if [ -z "${DISPLAY:-}" ] && { [ "$mode" = wine ] || [ -z "${WAYLAND_DISPLAY:-}" ]; }; then
    exec 3>"$scratch/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do [ -s "$scratch/display" ] && break; sleep 0.1; done
    [ -s "$scratch/display" ] || { echo "Xvfb did not start:" >&2; cat "$scratch/xvfb.log" >&2; exit 1; }
    export DISPLAY=":$(head -n1 "$scratch/display")"
    echo "No X display was set: running on a private Xvfb at $DISPLAY (screen 1280x1024)."
fi

if [ "$mode" = native ]; then
    echo "Starting $build/bin/peekaboo (stop it with Ctrl+C)."
    "$build/bin/peekaboo"
    exit
fi

export WINEPREFIX="$scratch/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
echo "Preparing a fresh Wine prefix in $WINEPREFIX ..."
wine wineboot -i >"$scratch/wineboot.log" 2>&1 || { cat "$scratch/wineboot.log" >&2; exit 1; }
echo "Starting $build/win32/app/peekaboo.exe (stop it with Ctrl+C)."
wine "$build/win32/app/peekaboo.exe"

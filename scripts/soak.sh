#!/usr/bin/env bash
# The full random-input soak: 20,000 gestures against the native program
# (without a window manager, then 5,000 under openbox) and 5,000 against the
# Windows program under Wine, each on its own private Xvfb. Builds first.
#   scripts/soak.sh                  a new seed for each run, printed
#   scripts/soak.sh --seed=1234      the same gestures again
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PEEKABOO_BUILD_DIR:-$root/build}"

"$root/scripts/install-deps.sh"
PEEKABOO_BUILD_DIR="$build" "$root/scripts/build.sh"
export E2E_ARTIFACTS_DIR="${E2E_ARTIFACTS_DIR:-$build/e2e-artifacts}"

soak="$build/bin/peekaboo_soak"
"$soak" --program=native --window-manager=none --actions=20000 "$@"
"$soak" --program=native --window-manager=openbox --actions=5000 "$@"
"$soak" --program=windows --window-manager=none --program-name=peekaboo_census --actions=5000 "$@"

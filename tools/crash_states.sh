#!/usr/bin/env bash
# Every cut point of the power-cut test, on a volume with hard links and on
# one without: each state a cut can leave (tests/kill/power_cut.py states the
# model) is written into the destination and the package runs again. Prints
# the cut points, states and failures by path; exits 1 when any state failed.
#   tools/crash_states.sh [DRIVER OPTIONS...]   (e.g. --paths copy --verbose,
#                                                 --work DIR to keep the traces)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake --build build/native -j2 --target tarvelion-builder >/dev/null
cmake --build build/win -j2 --target kill_harness >/dev/null
source tools/wine-env.sh
python3 tests/kill/crash_states.py --harness build/win/tests/kill_harness.exe \
  --builder build/native/bin/tarvelion-builder --launcher tests/wine-run.sh "$@"

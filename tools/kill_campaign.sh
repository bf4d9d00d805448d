#!/usr/bin/env bash
# The long kill campaign: update runs killed at hundreds of moments over
# several fixtures, each followed by the run that must complete the update.
# Prints the figures by phase (torn files, lost originals, leftovers, time)
# and exits 1 when any is not 0.
#   tools/kill_campaign.sh [KILLS [FIRST_SEED [FIXTURES [DRIVER OPTIONS...]]]]
#   (240 kills, seeds from 100, 6 fixtures; e.g. --snapshots DIR --verbose)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
kills=${1:-240}
seed=${2:-100}
fixtures=${3:-6}
cmake --build build/native -j2 --target tarvelion-builder >/dev/null
cmake --build build/win -j2 --target kill_harness tarvelion-builder >/dev/null
source tools/wine-env.sh
python3 tests/kill/kill_driver.py --harness build/win/tests/kill_harness.exe \
  --builder build/native/bin/tarvelion-builder --builder-exe build/win/bin/tarvelion-builder.exe \
  --launcher tests/wine-run.sh --kills "$kills" --seed "$seed" --fixtures "$fixtures" "${@:4}"

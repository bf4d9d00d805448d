#!/usr/bin/env bash
# Photographs what the user sees when a previous version cannot be moved into
# the backup folder: the built-in sample, with the backup of an earlier run
# held open by another program.
#   tests/e2e/kept_versions_screenshots.sh BUILD_DIR OUT_DIR
# BUILD_DIR is a cross build with applier, tarvelion-builder, windriver,
# demo_app_1_0 and demo_app_2_0 built.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "$1") out=$(realpath -m "$2")
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
windriver=$build/bin/windriver.exe
source "$root/tools/wizard_shots.sh"

sample_with_question "$build" "$work"

export WINEPREFIX=${WINEPREFIX:-$root/build/road-shots-wineprefix}
source "$root/tools/wine-env.sh"
sample_update_exe "$build" "$work"

install_sample_old "$work"
mkdir -p "$installed/Tarvelion.bak" && echo "an earlier backup" >"$installed/Tarvelion.bak/DemoApp.exe"
drive hold 'C:\Program Files\Tarvelion Demo\Tarvelion.bak\DemoApp.exe' 60 >"$work/held" &
holder=$!
for _ in $(seq 50); do grep -q held "$work/held" 2>/dev/null && break; sleep 0.2; done

start_on_desktop shot "$(winpath "$work/Update.exe")"
sheet=$(drive wait-window 0 '#32770' Welcome 30000)
next_page "$sheet" 'Software Licence Agreement' 10000
drive check "$sheet" 502 1 >/dev/null
next_page "$sheet" 'User Guide' 10000
next_page "$sheet" 'Choose Destination Location' 10000
drive set-text "$sheet" 531 'C:\Program Files\Tarvelion Demo' >/dev/null
drive sheet "$sheet" next >/dev/null
box=$(drive message-box 0 30000 | head -1)
drive answer "$box" yes >/dev/null
sleep 1
box=$(drive message-box 0 30000 | head -1)
shot message-kept-versions
drive answer "$box" ok >/dev/null
sleep 1
box=$(drive message-box 0 30000 | head -1)
drive answer "$box" ok >/dev/null
drive wait-window 0 '#32770' 'Information' 30000 >/dev/null
shot results-kept-versions
next_page "$sheet" 'Update Complete' 10000
drive check "$sheet" 501 0 >/dev/null
drive sheet "$sheet" finish >/dev/null
wait_until_ended
kill "$holder" 2>/dev/null || true
cat "$installed/Tarvelion.log"

#!/usr/bin/env bash
# Photographs the wizard in ready translations, each under wine with its own
# locale and so with its own ANSI code page, as a user of that language sees
# it: Polish (1250), Russian (1251) and Japanese (932) by default. The
# Welcome, Destination and Results pages go to OUT as PAGE-LANGUAGE.png.
#   tools/language_shots.sh WIN_BUILD_DIR NATIVE_BUILD_DIR OUT_DIR [LOCALE...]
# WIN_BUILD_DIR is a cross build with applier, windriver, demo_app_1_0 and
# demo_app_2_0 built; NATIVE_BUILD_DIR has the builder. Each LOCALE (such as
# ja_JP) must be generated on the host (tools/setup.sh does it for these).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "$1") native=$(realpath "$2") out=$(realpath -m "$3")
shift 3
locales=("$@")
[ ${#locales[@]} -gt 0 ] || locales=(pl_PL ru_RU ja_JP)
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
windriver=$build/bin/windriver.exe
source "$root/tools/wizard_shots.sh"

"$root/tools/sample_folders.sh" "$build" "$work"
# No splash: every page is found by its place in the road, not by a caption
# in a language the script does not read.
sed -i 's/^ShowSplash=.*/ShowSplash=0/' "$work/package/Update.ini"
"$native/bin/tarvelion-builder" build --old "$work/old" --new "$work/new" \
  --files "$work/package" --applier "$build/bin/applier.exe" --out "$work/Update.exe" >/dev/null

export WINEPREFIX=${WINEPREFIX:-$root/build/language-shots-wineprefix}

# shoot LOCALE: the three pages under that locale, in a wine session of its
# own (wine takes the code page when its server starts).
shoot() {
  local locale=$1 language=${1%%_*}
  export LANG=$locale.UTF-8 LC_ALL=$locale.UTF-8
  source "$root/tools/wine-env.sh"
  # The dialogs ask for "MS Shell Dlg"; wine's own Tahoma has no Japanese,
  # Chinese or Korean letters, so those come from a font of the host with all
  # three (fonts-wqy-microhei), linked behind Tahoma as Windows links its own.
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
    /v Tahoma /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei' /f >/dev/null 2>&1
  installed="$WINEPREFIX/drive_c/Program Files/Tarvelion Demo"
  rm -rf "$installed" && mkdir -p "$installed" && cp -r "$work/old/." "$installed/"
  start_on_desktop shot "$(winpath "$work/Update.exe")"
  sheet=$(drive wait-window 0 '#32770' - 30000)
  shot "welcome-$language" 2
  drive sheet "$sheet" next >/dev/null
  sleep 1
  drive check "$sheet" 502 1 >/dev/null
  drive sheet "$sheet" next >/dev/null
  sleep 1
  drive sheet "$sheet" next >/dev/null
  shot "destination-$language" 2
  drive sheet "$sheet" next >/dev/null
  # The run of the sample takes a moment; the Results page follows it.
  shot "results-$language" 6
  drive sheet "$sheet" next >/dev/null
  sleep 1
  drive check "$sheet" 500 0 >/dev/null
  drive check "$sheet" 501 0 >/dev/null
  drive sheet "$sheet" finish >/dev/null
  wait_until_ended
}

for locale in "${locales[@]}"; do
  (shoot "$locale")
done

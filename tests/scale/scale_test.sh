#!/usr/bin/env bash
# A program of two files, a main exe and a large data file, updated end to
# end: the old and new versions made here (the new one the old with a few
# regions changed, bytes inserted and bytes removed), the package built by
# the native builder and checked by its verify, then applied by the real
# applier through its wizard under wine, and the installed files compared
# byte for byte with the new version.
#   scale_test.sh BUILD_DIR NATIVE_BUILDER DATA_MIB [FIGURES]
# DATA_MIB is the data file's size in MiB (a fraction is fine). FIGURES, when
# given, receives one line of times and peaks (see the end). A failing step
# ends the script with its name. Needs a wine environment (tools/wine-env.sh)
# and openssl. SCALE_WORK chooses the folder the files are made in. With
# SCALE_ADDED=1 the data file is new in this version (the old one has none):
# the package then carries it whole, and the applier unpacks patch data of
# about its size.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath -m "$1") builder=$(realpath -m "$2") data_mib=$3 figures=${4:-}
source "$here/../cli/fixture.sh"
source "$here/../e2e/wizard_drive.sh"
windriver=$build/bin/windriver.exe
data_bytes=$(python3 -c "print(int(float('$data_mib') * 1048576))")
work=$(realpath "$(mktemp -d "${SCALE_WORK:-${TMPDIR:-/tmp}}/tarvelion-scale.XXXXXX")")
package=ScaleUpdate.exe
applier= poller=
cleanup() {
  if [ -n "$poller" ]; then kill "$poller" 2>/dev/null || true; fi
  if [ -n "$applier" ]; then kill "$applier" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

step=setup
fail() { echo "FAIL in step '$step': $*"; exit 1; }
winpath() { echo "Z:$(echo "$1" | tr / '\\')"; }
[ -x "$builder" ] || fail "no native builder at $builder"
[ -f "$windriver" ] || fail "no windriver.exe in $build/bin"

# keyed_bytes KEY SIZE: bytes that look random, the same for the same key,
# at the speed of AES: a data file of gigabytes is made in seconds.
keyed_bytes() {
  local key
  key=$(printf '%s' "$1" | md5sum | cut -c1-32)
  { openssl enc -aes-128-ctr -nosalt -K "$key" -iv 0 -in /dev/zero 2>/dev/null | head -c "$2"; } ||
    true
}

# timed NAME COMMAND...: runs the command under /usr/bin/time; NAME.time
# keeps its report, NAME.out its output.
timed() {
  local name=$1
  shift
  /usr/bin/time -v -o "$name.time" "$@" >"$name.out" 2>&1
}
seconds_of() { # NAME: wall-clock seconds of a timed run
  awk -F': ' '/Elapsed \(wall clock\)/ {
    n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; printf "%.1f", s }' "$1.time"
}
peak_mib_of() { # NAME: its peak resident set in MiB
  awk -F': ' '/Maximum resident set size/ { printf "%.0f", $2 / 1024 }' "$1.time"
}

step=generate
mkdir -p old new files
keyed_bytes main 3000000 >old/main.exe
keyed_bytes data "$data_bytes" >old/Data.pak
[ "$(stat -c %s old/Data.pak)" = "$data_bytes" ] || fail "the old data file is short"
python3 "$here/make_versions.py" old/main.exe new/main.exe 1
python3 "$here/make_versions.py" old/Data.pak new/Data.pak 2
cmp -s old/Data.pak new/Data.pak && fail "the new data file is the old one"
if [ "${SCALE_ADDED:-}" = 1 ]; then
  rm old/Data.pak
  log_line='Data.pak -> Attached file added successfully!'
else
  log_line='Data.pak -> File updated sucessfully!'
fi
write files/Update.ini "[App]\r\nAppName=Scale App\r\nMainFile=main.exe\r\nApplierMutex=ScaleUpdate\r\nTargetMutex=ScaleApp\r\nSilence=1\r\nShowBGW=1\r\nShowSplash=0\r\n[Author]\r\nCopyRight=Copyright (C) 2026 Scale\r\n[Path]\r\nSoftWarePath=C:\\\\Program Files\\\\Scale App\r\nBackupDirectory=Backup\r\n[ShellExec]\r\nCommand=\r\nParameter=\r\nShowWindow=1\r\n"
write files/License.txt "Use it well.\r\n"
write files/Guide.txt "Press Next.\r\n"
write files/Readme.txt "What is new.\r\n"
cp "$build/bin/applier.exe" applier.exe
cp -r --reflink=auto old installed
setkey files/Update.ini Path SoftWarePath "$(winpath "$work/installed")"
echo "ok   made two versions with a data file of $data_mib MiB"

step=build
timed build "$builder" build --old old --new new --files files --applier applier.exe \
  --out "$package" || fail "$(tail -5 build.out)"
echo "ok   built $package: $(stat -c %s "$package") bytes"

step=verify
timed verify "$builder" verify "$package" --old installed --new new ||
  fail "$(tail -5 verify.out)"
echo "ok   verify passes the package on the installed folder"

# The applier's memory, read from /proc while it runs: the wine process that
# runs the package exe is a Linux process. RssAnon is its resident private
# memory (heap, stacks, buffers, wine's own), which is what Windows counts
# as the process's private bytes once touched; views of files are page cache,
# counted in VmHWM (the peak resident set, views included) but not here.
poll_memory() {
  local anon=0 hwm=0 pid a h
  while :; do
    for pid in $(pgrep -f "$package" || true); do
      read -r a h < <(awk '/^RssAnon:/ {a = $2} /^VmHWM:/ {h = $2} END {print a + 0, h + 0}' \
        "/proc/$pid/status" 2>/dev/null || echo "0 0")
      [ "$a" -gt "$anon" ] && anon=$a
      [ "$h" -gt "$hwm" ] && hwm=$h
    done
    echo "$anon $hwm" >memory.new && mv memory.new memory
    sleep 0.1
  done
}

step=apply
# The update itself may take a while at gigabytes: a minute, and a minute
# for each 200 MiB.
run_wait=$(python3 -c "print(int(60000 + float('$data_mib') * 300))")
started=$(date +%s.%N)
poll_memory &
poller=$!
wizard_start "$work/$package" 60000
wizard_update "$run_wait"
wizard_finish
ended=$(date +%s.%N)
kill "$poller" 2>/dev/null || true
wait "$poller" 2>/dev/null || true
poller=
read -r private_kib resident_kib <memory
echo "ok   the wizard ran the update to its end"

step=compare
for f in main.exe Data.pak; do
  cmp installed/$f new/$f || fail "installed $f is not the new version"
done
grep -qF "$log_line" installed/Tarvelion.log ||
  fail "the log has no line '$log_line': $(cat installed/Tarvelion.log)"
echo "ok   the installed files are the new version, byte for byte"

# One line: data MiB, package bytes, builder s and MiB, verify s and MiB,
# applier s (the whole wizard run) and its peaks in MiB: private, resident.
if [ -n "$figures" ]; then
  printf '%s %s %s %s %s %s %s %.0f %.0f\n' "$data_mib" "$(stat -c %s "$package")" \
    "$(seconds_of build)" "$(peak_mib_of build)" "$(seconds_of verify)" "$(peak_mib_of verify)" \
    "$(python3 -c "print('%.1f' % ($ended - $started))")" \
    "$(python3 -c "print($private_kib / 1024)")" "$(python3 -c "print($resident_kib / 1024)")" \
    >>"$figures"
fi
echo "4 passed, 0 failed"

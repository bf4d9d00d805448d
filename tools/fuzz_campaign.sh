#!/usr/bin/env bash
# Runs fuzz targets for a while each and prints their figures: executions,
# coverage edges (cov:), features (ft:), and what was found.
#   tools/fuzz_campaign.sh TARGET... --minutes N [--parallel 2]
# TARGET: archive patch_data paths texts matcher diff_body diff_round_trip, or all. Builds the
# sanitized clang tree build/asan where needed. Each target starts from its
# saved corpus (tests/fuzz/corpus/TARGET) and a working corpus that is kept
# between campaigns (build/fuzz-campaign/TARGET). Runs at nice 19, one target
# at a time, or two with --parallel 2: the machine is shared.
# A failing input is written as build/fuzz-campaign/TARGET-crash-* (leak-*,
# timeout-*, oom-*); mend the fault and keep the input in the saved corpus,
# where every test run replays it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
all=(archive patch_data paths texts matcher diff_body diff_round_trip)
targets=() minutes="" parallel=1
while [ $# -gt 0 ]; do
  case "$1" in
    --minutes) minutes=$2; shift 2 ;;
    --parallel) parallel=$2; shift 2 ;;
    all) targets+=("${all[@]}"); shift ;;
    -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) targets+=("$1"); shift ;;
  esac
done
if [ ${#targets[@]} -eq 0 ] || [ -z "$minutes" ]; then
  echo "usage: tools/fuzz_campaign.sh TARGET... --minutes N [--parallel 2]" >&2
  exit 2
fi
for t in "${targets[@]}"; do
  [[ " ${all[*]} " == *" $t "* ]] || { echo "fuzz_campaign: no target '$t' (${all[*]})" >&2; exit 2; }
done

build=$root/build/asan
"$root/tools/configure_asan.sh" "$build" >/dev/null
cmake --build "$build" -j2 --target $(printf '%s_fuzzer ' "${targets[@]}") >/dev/null
out=$root/build/fuzz-campaign
mkdir -p "$out"
seconds=$((${minutes%.*} * 60))
[ "$seconds" -gt 0 ] || seconds=$(awk "BEGIN { print int($minutes * 60) }")

run_target() {
  local t=$1 work=$out/$1
  mkdir -p "$work"
  nice -n 19 "$build/fuzzers/${t}_fuzzer" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -use_value_profile=1 -print_final_stats=1 -artifact_prefix="$out/$t-" \
    "$work" "$root/tests/fuzz/corpus/$t" >"$out/$t.log" 2>&1 || true
}

running=0
for t in "${targets[@]}"; do
  rm -f "$out/$t".log "$out/$t"-{crash,leak,timeout,oom}-*
  run_target "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

printf '%-11s %7s %12s %8s %6s %7s %6s %7s %5s %8s %4s\n' target minutes executions exec/s cov: ft: corpus crashes leaks timeouts ooms
status=0
for t in "${targets[@]}"; do
  log=$out/$t.log
  stat() { sed -n "s/^stat::$1: *//p" "$log" | tail -1; }
  last=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -1 || true)
  field() { sed -n "s/.* $1: \([0-9]*\).*/\1/p" <<<"$last"; }
  count() { find "$out" -maxdepth 1 -name "$t-$1-*" | wc -l; }
  crashes=$(count crash) leaks=$(count leak) timeouts=$(count timeout) ooms=$(count oom)
  printf '%-11s %7s %12s %8s %6s %7s %6s %7s %5s %8s %4s\n' "$t" "$minutes" \
    "$(stat number_of_executed_units)" "$(stat average_exec_per_sec)" "$(field cov)" \
    "$(field ft)" "$(field corp | head -1)" "$crashes" "$leaks" "$timeouts" "$ooms"
  if [ $((crashes + leaks + timeouts + ooms)) -gt 0 ]; then
    status=1
    find "$out" -maxdepth 1 -name "$t-*-*" | sed 's/^/  found: /'
  fi
done
exit $status

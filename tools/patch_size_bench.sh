#!/usr/bin/env bash
# The patch size benchmark: real version pairs of Windows executables and
# DLLs, and one tree of hundreds of files, from the npm registry, diffed by
# the builder (each entry in the cheapest of its bodies, and in copy/insert
# ops only, as --copy-insert-only builds them) and by bsdiff,
# xdelta3 (-9, plain and -S djw) and zstd (--patch-from -19 --long), beside
# bzip2 -9 of the new file. Prints one table (also written as table.md), and
# draws chart.png; every patch data of ours is read back with the applier's
# reader and rebuilt byte for byte, or the run fails.
#
#   tools/patch_size_bench.sh [--out DIR] [--only NAME]...
#
# Tarballs are fetched with `npm pack --ignore-scripts` (nothing of them is
# run) and checked against the SHA-256 pinned below. Times are wall-clock
# seconds of one run on this machine, peak memory is the maximum resident
# set of the process (`/usr/bin/time -v`): figures, not assertions.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build/patch-bench"
only=()
while [ $# -gt 0 ]; do
  case "$1" in
    --out) out=$2; shift 2 ;;
    --only) only+=("$2"); shift 2 ;;
    *) echo "usage: $0 [--out DIR] [--only NAME]..." >&2; exit 2 ;;
  esac
done

# name | what it is | npm package | old version | old tarball SHA-256 | new version |
# new tarball SHA-256 | file inside the package, or '.' for the whole tree
pairs=(
  "esbuild-ia32|Go exe, patch release, 9.9 MB|@esbuild/win32-ia32|0.24.1|6179563321fd89b4bff13ada10794e0f24b1100979d7eb8b8a3fbead7a7c2a68|0.24.2|86aea42e3d7611a1499951d11b531f442a848375519fe18e899d3087997a39c7|esbuild.exe"
  "esbuild-x64|Go exe, minor release, 10 MB|@esbuild/win32-x64|0.23.1|e0db49b7f1296e0529b5332bba326eb188cf9a04f3ce1d62e16b9f6930c6ee49|0.24.0|5fa09967caa3e6620166c8a8c978e5e1e3191efc46e23d3a3b9924a55fe705bb|esbuild.exe"
  "rollup-dll|MSVC DLL, patch releases, 3.3 MB|@rollup/rollup-win32-x64-msvc|4.24.0|588f138a6548badac8c3060168a5f825457be5398e06d31fc66983a23d8d2416|4.24.2|0c87f7f4610685ac708946a1bd5116738ca3896095ed521dbb00dcfbdc486287|rollup.win32-x64-msvc.node"
  "libvips-dll|MinGW DLL, patch release, 19 MB|@img/sharp-win32-x64|0.33.4|804bb8d9aaca9f35957dc051195cb90265cf44f4c4697fb9c04229aa5d10b854|0.33.5|785828b73e6812fe35ed3e31a6d378c8ecdc793d7907ca1973bd820a4a1d2a59|lib/libvips-42.dll"
  "biome-patch|MSVC exe, patch release, 33 MB|@biomejs/cli-win32-x64|1.9.3|5a4c2acd7bcaa1b437cccb01c6111bb27c80bb644941c3c6021754d21b2f28c7|1.9.4|aef4bbe9cf857f33e94d8c1dde91f5cd3395fd3c2042734756dc31277f2254e9|biome.exe"
  "biome-minor|MSVC exe, minor releases, 29 to 33 MB|@biomejs/cli-win32-x64|1.8.3|2be0fc49b0b2f8d0a95c006814cac097108fe46740a65bb907b7d1e8aa9d686e|1.9.4|aef4bbe9cf857f33e94d8c1dde91f5cd3395fd3c2042734756dc31277f2254e9|biome.exe"
  "npm-tree|tree of 1,932 files, patch release|npm|10.8.2|c8c61ba0fa0ab3b5120efd5ba97fdaf0e0b495eef647a97c4413919eda0a878b|10.8.3|b7dc7eb48d7479b93668e913c7ad686ab2aa71c705d4a56b5323d1bffdba2972|."
  "npm-minor|tree of 2,482 files, minor release|npm|10.8.3|b7dc7eb48d7479b93668e913c7ad686ab2aa71c705d4a56b5323d1bffdba2972|10.9.0|c12def16fe3efdc80b1e652d60903d807ac4b78b9e7c3e76f633f4b13a32897c|."
  # Held out: added after the matcher and its costs were settled, never
  # used to tune them, to show what it does on pairs it has not seen.
  "tailwind-dll|MSVC DLL, patch release, 3.0 MB (held out)|@tailwindcss/oxide-win32-x64-msvc|4.1.17|35cec06be812aecfeaf5649c399fb872897ead1a8f06ed72ce8fa6a35f8283bc|4.1.18|673997f642ec02405a409413a9da0ce97048cc720ecee253bfdea5a842fdf9b5|tailwindcss-oxide.win32-x64-msvc.node"
  "lightningcss-dll|MSVC DLL, patch release, 8.1 MB (held out)|lightningcss-win32-x64-msvc|1.29.1|e542bb7e39ab49c1c36e5ace56d0861e841529703eec4ed932bcb4c54e866a23|1.29.2|ce113960ebc92cff694ddb607ecad373cc141de4dd25b1f77929d3b1b1e95630|lightningcss.win32-x64-msvc.node"
  "libvips-ia32|32-bit MinGW DLL, patch release, 18 MB (held out)|@img/sharp-win32-ia32|0.33.4|53ec85a074d4bab0ec22a13b02dcfd9b2f0d76374096ebf3c88ee755b7d3a8bb|0.33.5|ad3259e07e72159820aea5b8498c1700e6c8158aa5911c80b95254fc4befd8ea|lib/libvips-42.dll"
)

# --- tools --------------------------------------------------------------------
peers=(bsdiff xdelta3 zstd bzip2 time gnuplot-nox)
missing=()
for p in "${peers[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
command -v npm >/dev/null || missing+=(npm) # a machine with Node.js has its own
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if [ ! -f "$root/build/native/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$root/build/native" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$root/build/native" -j2 --target patch_size >/dev/null
tool="$root/build/native/bin/patch_size"

# --- inputs -------------------------------------------------------------------
mkdir -p "$out/download"
fetch() { # package version sha256 -> path of the checked tarball
  local package=$1 version=$2 sum=$3
  local file="$out/download/$(echo "${package#@}" | tr / -)-$version.tgz"
  if [ ! -f "$file" ]; then
    (cd "$out/download" && npm pack --silent --ignore-scripts "$package@$version" >/dev/null)
  fi
  if ! echo "$sum  $file" | sha256sum -c --quiet - >&2; then
    echo "patch_size_bench: $package@$version does not have the pinned checksum" >&2
    exit 1
  fi
  echo "$file"
}

# Lays out pairs/NAME/{old,new}: the one file, or the whole package tree.
layout() { # name package old sum new sum path
  local dir="$out/pairs/$1"
  [ -d "$dir/new" ] && return
  rm -rf "$dir" && mkdir -p "$dir/unpack-old" "$dir/unpack-new"
  tar xzf "$(fetch "$2" "$3" "$4")" -C "$dir/unpack-old"
  tar xzf "$(fetch "$2" "$5" "$6")" -C "$dir/unpack-new"
  for side in old new; do
    if [ "$7" = "." ]; then
      mv "$dir/unpack-$side/package" "$dir/$side"
    else
      mkdir -p "$dir/$side" && mv "$dir/unpack-$side/package/$7" "$dir/$side/"
    fi
    rm -rf "$dir/unpack-$side"
  done
}

# The peers diff single files: a tree becomes one tar of it, files sorted
# by name and without times or owners.
single() { # dir side -> file
  local files=("$1/$2"/*)
  if [ "$(find "$1/$2" -type f | wc -l)" -eq 1 ] && [ -f "${files[0]}" ]; then
    echo "${files[0]}"
  else
    tar --sort=name --mtime=@0 --owner=0 --group=0 --numeric-owner -cf "$1/$2.tar" -C "$1/$2" .
    echo "$1/$2.tar"
  fi
}

# Runs a command under /usr/bin/time -v; sets seconds, kilobytes and made
# (what it printed).
measure() {
  local log; log=$(mktemp)
  made=$(/usr/bin/time -v "$@" 2>"$log") || { cat "$log" >&2; rm -f "$log"; return 1; }
  seconds=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, t, ":"); s = 0;
    for (i = 1; i <= n; i++) s = s * 60 + t[i]; printf "%.2f", s}' "$log")
  kilobytes=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")
  rm -f "$log"
}

size_of() { stat -c %s "$1"; }

# --- the run ------------------------------------------------------------------
results="$out/results.tsv"
printf 'pair\tfile_mb\ttool\tbytes\tseconds\tpeak_mb\n' >"$results"
details="$out/ours.txt"
: >"$details"
echo "machine: $(nproc) cores, load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
for line in "${pairs[@]}"; do
  IFS='|' read -r name what package oldv oldsum newv newsum path <<<"$line"
  if [ ${#only[@]} -gt 0 ] && [[ ! " ${only[*]} " =~ " $name " ]]; then continue; fi
  layout "$name" "$package" "$oldv" "$oldsum" "$newv" "$newsum" "$path"
  dir="$out/pairs/$name"
  old=$(single "$dir" old)
  new=$(single "$dir" new)
  larger=$(( $(size_of "$old") > $(size_of "$new") ? $(size_of "$old") : $(size_of "$new") ))
  mb=$(awk -v b="$larger" 'BEGIN {printf "%.3f", b / 1048576}')
  echo "== $name: $what ($package $oldv -> $newv), load average $(cut -d' ' -f1 /proc/loadavg)"
  record() { printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$mb" "$1" "$2" "$seconds" \
    "$(awk -v k="$kilobytes" 'BEGIN {printf "%.1f", k / 1024}')" >>"$results"; }

  # Ours: made (and timed) by one process, proven by another; the parse on
  # one thread must give the same bytes as on every core.
  for mode in cheapest copy-insert; do
    switch=(); [ "$mode" = copy-insert ] && switch=(--copy-insert-only)
    measure "$tool" "${switch[@]}" --out "$dir/$mode.dat" "$dir/old" "$dir/new"
    record "ours-$mode" "$(sed 's/.*compressed=\([0-9]*\).*/\1/' <<<"$made")"
    echo "$name $mode $("$tool" --prove "$dir/$mode.dat" "$dir/old" "$dir/new")" >>"$details"
  done
  measure "$tool" --threads 1 --out "$dir/cheapest-1.dat" "$dir/old" "$dir/new"
  record "ours-1-thread" "$(sed 's/.*compressed=\([0-9]*\).*/\1/' <<<"$made")"
  if ! cmp -s "$dir/cheapest.dat" "$dir/cheapest-1.dat"; then
    echo "patch_size_bench: $name: one thread and every core give different patch data" >&2
    exit 1
  fi
  measure bsdiff "$old" "$new" "$dir/patch.bsdiff" && record bsdiff "$(size_of "$dir/patch.bsdiff")"
  measure xdelta3 -9 -f -e -s "$old" "$new" "$dir/patch.xd3" && record xdelta3-9 "$(size_of "$dir/patch.xd3")"
  measure xdelta3 -9 -S djw -f -e -s "$old" "$new" "$dir/patch.djw.xd3" &&
    record xdelta3-9-djw "$(size_of "$dir/patch.djw.xd3")"
  measure zstd -q -f -19 --long=31 --patch-from="$old" "$new" -o "$dir/patch.zst" &&
    record zstd-19-long "$(size_of "$dir/patch.zst")"
  measure bash -c "bzip2 -9 -c '$new' >'$dir/new.bz2'" && record bzip2-9-new "$(size_of "$dir/new.bz2")"
done

# --- the table and the chart --------------------------------------------------
awk -F'\t' -v load="$(cut -d' ' -f1-3 /proc/loadavg)" '
  NR == 1 { next }
  { key = $1 SUBSEP $3; bytes[key] = $4; secs[key] = $5; peak[key] = $6
    if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1; mb[$1] = $2 } }
  END {
    split("ours-cheapest ours-copy-insert bsdiff xdelta3-9 xdelta3-9-djw zstd-19-long bzip2-9-new", tools, " ")
    printf "| pair (larger file, MiB) |"
    for (t = 1; t <= 7; t++) printf " %s |", tools[t]
    printf " ours, 1 thread | ours / copy-insert | ours / bsdiff | ours / xdelta3 -9 | ours / zstd | our peak / larger file |\n|---|"
    for (t = 1; t <= 13; t++) printf "---|"
    printf "\n"
    for (i = 1; i <= n; i++) {
      p = order[i]; printf "| %s (%.1f) |", p, mb[p]
      for (t = 1; t <= 7; t++) { k = p SUBSEP tools[t]
        printf " %.0f KB, %s s, %.0f MiB |", bytes[k] / 1000, secs[k], peak[k] }
      c = bytes[p SUBSEP "ours-cheapest"]
      printf " %s s, %.0f MiB |", secs[p SUBSEP "ours-1-thread"], peak[p SUBSEP "ours-1-thread"]
      printf " %.3f | %.3f | %.3f | %.3f | %.2f |\n", c / bytes[p SUBSEP "ours-copy-insert"],
        c / bytes[p SUBSEP "bsdiff"], c / bytes[p SUBSEP "xdelta3-9"], c / bytes[p SUBSEP "zstd-19-long"],
        peak[p SUBSEP "ours-cheapest"] / mb[p]
    }
    printf "\nEach cell: compressed patch size (KB of 1000 bytes), seconds to create (wall clock), peak memory.\n"
    printf "Our peak / larger file: the peak resident set of ours over the size of the larger file of the pair.\n"
    printf "Load average at the end: %s\n", load
  }' "$results" | tee "$out/table.md"

# Where the bytes of our patch data go: each kind of byte compressed alone
# (the parts add up to a little more than the whole, which bzip2 sees at once).
awk '$2 == "cheapest" {
    for (i = 3; i <= NF; i++) { split($i, kv, "="); f[kv[1]] = kv[2] }
    if (!head++) {
      print "\n| pair | copy ops: count, KB | insert headers: count, KB | literals: bytes, KB | difference bodies: entries (calls turned), steps | their controls, KB | differences: bytes, KB | their literals: bytes, KB | entry headers, KB | attached: bytes, KB |"
      print "|---|---|---|---|---|---|---|---|---|---|" }
    printf "| %s | %d, %.0f KB | %d, %.0f KB | %d, %.0f KB | %d (%d), %d | %.0f KB | %d, %.0f KB | %d, %.0f KB | %.0f KB | %d, %.0f KB |\n", $1,
      f["copy_ops"], f["copy_bz"] / 1000, f["insert_ops"], f["insert_header_bz"] / 1000,
      f["literal_bytes"], f["literal_bz"] / 1000, f["diff_entries"], f["diff_call_entries"], f["diff_steps"],
      f["diff_control_bz"] / 1000, f["difference_bytes"], f["difference_bz"] / 1000,
      f["diff_literal_bytes"], f["diff_literal_bz"] / 1000, f["entry_header_bz"] / 1000,
      f["attached_bytes"], f["attached_bz"] / 1000 }' "$details" | tee -a "$out/table.md"

# The chart: each tool's size as a share of ours, so that pairs of any size
# read alike (bzip2 of the new file is left out: it is far off the scale).
awk -F'\t' 'NR > 1 { v[$1, $3] = $4; if (!($1 in s)) { s[$1] = 1; o[++n] = $1 } }
  END { for (i = 1; i <= n; i++) { p = o[i]; c = v[p, "ours-cheapest"]
    printf "%s 1 %.4f %.4f %.4f %.4f %.4f\n", p, v[p, "ours-copy-insert"] / c, v[p, "bsdiff"] / c,
      v[p, "xdelta3-9"] / c, v[p, "xdelta3-9-djw"] / c, v[p, "zstd-19-long"] / c } }' \
  "$results" >"$out/chart.dat"
gnuplot <<EOF
set terminal pngcairo size 1100,520 font "DejaVu Sans,10"
set output "$out/chart.png"
set title "Compressed patch size as a share of ours (1 = ours; below 1 is smaller than ours)"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.9 border -1
set yrange [0:*]
set ytics 0.1
set xtics rotate by -20
set key outside right top vertical
set grid ytics
plot "$out/chart.dat" using 2:xtic(1) title "ours", "" using 3 title "ours, copy/insert only", \
  "" using 4 title "bsdiff", "" using 5 title "xdelta3 -9", "" using 6 title "xdelta3 -9 -S djw", \
  "" using 7 title "zstd -19 --long"
EOF
echo "table: $out/table.md; chart: $out/chart.png; where our bytes go: $details"

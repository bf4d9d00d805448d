# The folders a command-line case starts from, and the steps that change
# them. Sourced by run_cases.sh; every function works in the current folder.

# Bytes that look like a program: the same for the same seed and size.
program_bytes() { # seed size
  local seed=$1 size=$2
  # yes ends on a broken pipe: not a failure here.
  { yes "$seed:the quick brown fox jumps over the lazy dog $seed" | head -c "$size"; } || true
}

le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16 & 65535)); }

# bmp FILE WIDTH HEIGHT [BITS [COMPRESSION]]: a bitmap of one colour.
bmp() {
  local file=$1 w=$2 h=$3 bits=${4:-24} compression=${5:-0}
  local row=$(((w * bits + 31) / 32 * 4))
  local pixels=$((row * h))
  mkdir -p "$(dirname "$file")"
  {
    printf BM; le32 $((54 + pixels)); le32 0; le32 54
    le32 40; le32 "$w"; le32 "$h"; le16 1; le16 "$bits"; le32 "$compression"
    le32 "$pixels"; le32 2835; le32 2835; le32 0; le32 0
    head -c "$pixels" /dev/zero | tr '\0' '\200'
  } >"$file"
}

# write FILE TEXT: the text with printf's escapes (\r\n, \x01...).
write() { mkdir -p "$(dirname "$1")"; printf "%b" "$2" >"$1"; }
remove() { rm -rf "$@"; }

# setkey FILE SECTION KEY VALUE: sets or adds the key; an empty VALUE keeps
# the key with an empty value.
setkey() {
  local file=$1 section=$2 key=$3 value=$4
  # Through the environment: awk -v would take backslashes for escapes.
  S="$section" K="$key" V="$value" awk '
    BEGIN { s = ENVIRON["S"]; k = ENVIRON["K"]; v = ENVIRON["V"] }
    function flush() { if (insection && !done) { print k "=" v "\r"; done = 1 } }
    /^\[/ { flush(); name = $0; sub(/^\[/, "", name); sub(/\].*$/, "", name)
            insection = (tolower(name) == tolower(s)) }
    insection && !done && tolower($0) ~ "^" tolower(k) "=" { print k "=" v "\r"; done = 1; next }
    { print }
    END { flush(); if (!done) { print "[" s "]\r"; print k "=" v "\r" } }' "$file" >"$file.new"
  mv "$file.new" "$file"
}

# tree FOLDER COUNT SEED: COUNT files in subfolders of ten.
tree() {
  local folder=$1 count=$2 seed=$3 i
  for ((i = 0; i < count; i++)); do
    mkdir -p "$folder/part$((i / 10))"
    program_bytes "$seed-$((i % 7 == 0 ? i : 0))-$i" $((300 + i * 37 % 4000)) >"$folder/part$((i / 10))/file$i.dat"
  done
}

# manyfiles FOLDER COUNT: COUNT empty files.
manyfiles() {
  mkdir -p "$1"
  (cd "$1" && seq -f 'f%05g' 1 "$2" | xargs touch)
}

# entries_aligned < OUTPUT: inspect's table of entries has its columns under
# its header's: each row's checksums start where "old crc" and "new crc" do,
# and its path where "path" does, whatever the width of its kind.
entries_aligned() {
  awk '
    BEGIN { h = "[0-9a-f]"; crc = h h h h h h h h; oldCrc = "^(" crc "|-       ) $"; newCrc = "^" crc " $" }
    /^  kind +old crc +new crc / { old = index($0, "old crc"); new = index($0, "new crc")
                                   path = index($0, "path"); rows = 0; next }
    old && /^  [^ ]/ {
      rows++
      if (substr($0, old - 1, 1) != " " || substr($0, old, 9) !~ oldCrc ||
          substr($0, new - 1, 1) != " " || substr($0, new, 9) !~ newCrc ||
          substr($0, path - 1, 1) != " " || substr($0, path, 1) != "\\") bad++
      next }
    old { old = 0 }
    END { exit !(rows > 0 && !bad) }'
}

# The good starting point of every case: two versions of a program and the
# package files, which lint passes without a finding.
make_base_fixture() { # package_offset
  mkdir -p old/bin old/data new/bin new/data new/plugins files
  program_bytes app 60000 >old/main.exe
  { program_bytes app 30000; echo "version 2"; program_bytes app 30000; } >new/main.exe
  program_bytes core 20000 >old/bin/core.dll
  program_bytes core2 20000 >new/bin/core.dll
  write old/data/readme.txt "version 1\r\n"
  write new/data/readme.txt "version 2\r\n"
  write old/data/same.txt "unchanged\r\n"
  write new/data/same.txt "unchanged\r\n"
  program_bytes plugin 5000 >new/plugins/extra.dll
  write files/Update.ini "[App]\r\nAppName=Sample App\r\nMainFile=main.exe\r\nApplierMutex=SampleUpdate\r\nTargetMutex=SampleApp\r\nSilence=1\r\nShowBGW=1\r\nShowSplash=0\r\n[Author]\r\nCopyRight=Copyright (C) 2026 Sample\r\n[Path]\r\nSoftWarePath=C:\\\\Program Files\\\\Sample App\r\nBackupDirectory=Backup\r\n[ShellExec]\r\nCommand=\r\nParameter=\r\nShowWindow=1\r\n"
  write files/Language.ini "[\$0407]\r\nID203=%s Aktualisierung\r\nID219=%1 laeuft.\r\nID355=Willkommen bei %p\r\n"
  write files/License.txt "Use it well.\r\n"
  write files/Guide.txt "Press Next.\r\n"
  write files/Readme.txt "What is new.\r\n"
  bmp files/Package.bmp 120 260
  bmp files/Splash.bmp 200 120
  { printf MZ; head -c $(($1 - 2)) /dev/zero; } >applier.exe
}

# moved_code OLD NEW SIZE: a program's code and its next build, in which
# bytes were added early on and every call's four-byte target moved with them.
moved_code() { code_pair moved "$@"; }

# new_code OLD NEW SIZE: a program's code and its next build, into which a
# block of new code was added: calls of a few functions, a few bytes apart.
new_code() { code_pair new "$@"; }

code_pair() {
  mkdir -p "$(dirname "$2")" "$(dirname "$3")"
  python3 - "$@" <<'PY'
import random, struct, sys
kind, old, new, size = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
if kind == "moved":
    rng = random.Random(11)
    code = bytearray(rng.randrange(256) for _ in range(size))
    calls = range(0, size - 8, 32)
    for at in calls:
        code[at] = 0xE8
    made = bytearray(code)
    for at in calls:
        struct.pack_into("<I", made, at + 1, (struct.unpack_from("<I", made, at + 1)[0] + 0x40) & 0xFFFFFFFF)
    made[size // 3:size // 3] = bytes(rng.randrange(256) for _ in range(64))
else:
    rng = random.Random(17)
    code = bytes(rng.randrange(256) for _ in range(size))
    at, block = size // 4, bytearray()
    while len(block) < size // 2:
        block += bytes(rng.randrange(256) for _ in range(6))
        target = 0x1000 * (1 + rng.randrange(5))
        block += b"\xe8" + struct.pack("<i", target - (at + len(block) + 5))
    made = code[:at] + bytes(block) + code[at:]
open(old, "wb").write(code)
open(new, "wb").write(made)
PY
}

#!/usr/bin/env bash
# A package as a publisher ships it: made by the Windows builder's build,
# signed with osslsigncode and a throwaway certificate made here, accepted
# by osslsigncode verify, looked into by inspect and checked by verify (both
# pass over the signature), then applied by the real applier through its
# wizard under wine. The update log must be the one verify predicted, byte
# for byte, on an installed folder that is not quite the old version.
#   signed_package_test.sh BUILD_DIR PACKAGE_OFFSET
# Needs a wine environment (tools/wine-env.sh), openssl and osslsigncode.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "$1") offset=$2
source "$here/../cli/fixture.sh"
source "$here/wizard_drive.sh"
builder=$build/bin/tarvelion-builder.exe
windriver=$build/bin/windriver.exe
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvelion-signed.XXXXXX")
applier=
cleanup() {
  if [ -n "$applier" ]; then kill "$applier" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

fail() { echo "FAIL: $*"; exit 1; }
winpath() { echo "Z:$(echo "$1" | tr / '\\')"; }
tarvelion() { wine "$builder" "$@" 2>&1 | tr -d '\r'; }

make_base_fixture "$offset"
# A library whose code moved: the builder writes it as a difference body.
moved_code old/bin/engine.dll new/bin/engine.dll 200000
# A copy of it in another folder: rebuilt from the old library, before the
# library itself is patched.
mkdir -p new/lib && cp new/bin/engine.dll new/lib/engine-copy.dll
# A library with new code: its calls are written as targets and turned back.
new_code old/bin/parser.dll new/bin/parser.dll 100000
cp "$build/bin/applier.exe" applier.exe
# The installed copy: the old version, with one file the user changed and
# one that is gone.
cp -r old installed
write installed/data/readme.txt "version 1, edited by the user\r\n"
rm installed/bin/core.dll
setkey files/Update.ini Path SoftWarePath "$(winpath "$work/installed")"

tarvelion build --old old --new new --files files --applier applier.exe --out update.exe
openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 \
  -subj "/CN=Tarvelion Test Publisher" >/dev/null 2>&1
osslsigncode sign -certs cert.pem -key key.pem -n "Sample App Update" \
  -in update.exe -out signed.exe >/dev/null
osslsigncode verify -CAfile cert.pem -in signed.exe >verify-signature.txt 2>&1 ||
  fail "osslsigncode verify refused the signed package: $(cat verify-signature.txt)"
echo "ok   osslsigncode verify accepts the signed package"

# inspect shows the same package, with the signature behind it.
tarvelion inspect update.exe >unsigned.txt
tarvelion inspect signed.exe >signed.txt
grep -q "after the package: 0 bytes" unsigned.txt || fail "inspect: $(cat unsigned.txt)"
grep -Eq "after the package: [1-9][0-9]* bytes" signed.txt || fail "inspect: $(cat signed.txt)"
diff <(grep -v -e '^package ' -e '^after the package' unsigned.txt) \
  <(grep -v -e '^package ' -e '^after the package' signed.txt) ||
  fail "inspect sees another package once it is signed"
echo "ok   inspect passes over the signature"
grep -Eq '^  diff .*\\bin\\engine\.dll$' signed.txt || fail "no difference body: $(cat signed.txt)"
grep -Eq '^  diff\+calls .*\\bin\\parser\.dll$' signed.txt || fail "no turned calls: $(cat signed.txt)"
grep -Eq '^  diff from \\bin\\engine\.dll .*\\lib\\engine-copy\.dll$' signed.txt ||
  fail "the copy is not rebuilt from the old library: $(cat signed.txt)"

# verify predicts the log on the installed folder, before the run.
set +e
tarvelion verify signed.exe --old installed --new new --log predicted.log >verify.txt
code=$?
set -e
[ $code = 1 ] || fail "verify exited $code on a folder with a changed and a missing file"
grep -q 'data\\readme.txt -> Original file CRC error; Skipped.' verify.txt || fail "$(cat verify.txt)"
grep -q 'bin\\core.dll -> Original file not existed; Skipped.' verify.txt || fail "$(cat verify.txt)"
echo "ok   verify reports the changed and the missing file"

# The real run, through the wizard.
wizard_start "$work/signed.exe" 30000
wizard_update 60000
cmp predicted.log installed/Tarvelion.log ||
  fail "the applier's log is not the one verify predicted:
$(cat -A installed/Tarvelion.log)
predicted:
$(cat -A predicted.log)"
echo "ok   the applier's log is the one verify predicted, byte for byte"
wizard_finish
cmp installed/main.exe new/main.exe || fail "main.exe was not updated"
cmp installed/plugins/extra.dll new/plugins/extra.dll || fail "extra.dll was not added"
cmp installed/bin/engine.dll new/bin/engine.dll || fail "engine.dll was not rebuilt from its difference body"
grep -q 'bin\\engine.dll -> File updated sucessfully!' installed/Tarvelion.log ||
  fail "engine.dll has no line of its own in the log"
cmp installed/bin/parser.dll new/bin/parser.dll || fail "parser.dll was not rebuilt with its calls"
grep -q 'bin\\parser.dll -> File updated sucessfully!' installed/Tarvelion.log ||
  fail "parser.dll has no line of its own in the log"
cmp installed/lib/engine-copy.dll new/lib/engine-copy.dll ||
  fail "engine-copy.dll was not rebuilt from the old library"
grep -q 'lib\\engine-copy.dll -> Attached file added successfully!' installed/Tarvelion.log ||
  fail "engine-copy.dll has no line of its own in the log"
echo "ok   the signed package applied"
echo "5 passed, 0 failed"

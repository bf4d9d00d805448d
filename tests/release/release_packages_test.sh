#!/usr/bin/env bash
# The two release packages, from a clean root: the Debian package unpacked
# (dpkg-deb -x) and the zip unzipped, each holding what it must. Then as the
# publisher's guide says: in an empty folder, the installed builder's init
# and build with no --applier; the CI recipe on the zip's sample (lint,
# build, verify, sign); and the package updating the sample under wine.
#   release_packages_test.sh NATIVE_BUILD WIN_BUILD
# Needs a wine environment (tools/wine-env.sh), dpkg-deb, unzip, openssl and
# osslsigncode.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
native=$(realpath "$1") win=$(realpath "$2")
source "$root/tests/cli/fixture.sh"
windriver=$win/bin/windriver.exe
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvelion-release.XXXXXX")
applier= # the package under wine, stopped if the test ends before it does
trap '[ -z "$applier" ] || kill "$applier" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
passed=0
fail() { echo "FAIL: $*"; exit 1; }
ok() { echo "ok   $*"; passed=$((passed + 1)); }
# drive, next_page and winpath, as the screenshot scripts use them.
source "$root/tools/wizard_shots.sh"

"$root/tools/release.sh" --packages-only "$native" "$win" "$work/release" >/dev/null
version=$("$native/bin/tarvelion-builder" --version | awk '{print $2}')
deb=$(echo "$work"/release/tarvelion-builder_"$version"_*.deb)
zip=$work/release/tarvelion-builder-$version-win32.zip
[ -f "$deb" ] || fail "no Debian package: $(ls "$work/release")"
[ -f "$zip" ] || fail "no zip: $(ls "$work/release")"
ok "both packages carry the builder's version $version"

# The Debian package: its fields and its files, nothing else.
[ "$(dpkg-deb -f "$deb" Package)" = tarvelion-builder ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
dpkg-deb -f "$deb" Depends | grep -q libbz2 || fail "Depends: $(dpkg-deb -f "$deb" Depends)"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort >deb-files.txt
cat >deb-expected.txt <<LIST
./usr/bin/tarvelion-builder
./usr/share/doc/tarvelion-builder/publishers-guide.md
./usr/share/doc/tarvelion-builder/release-update.sh
./usr/share/man/man1/tarvelion-builder.1.gz
./usr/share/tarvelion-builder/applier.exe
LIST
diff deb-expected.txt deb-files.txt || fail "the Debian package's files differ"
mkdir deb-root
dpkg-deb -x "$deb" deb-root
cmp deb-root/usr/share/tarvelion-builder/applier.exe "$win/bin/applier.exe" ||
  fail "the packaged applier is not the build's"
zcat deb-root/usr/share/man/man1/tarvelion-builder.1.gz | grep -q '^\.SH DESCRIPTION' ||
  fail "the man page has no description"
for command in build lint inspect verify diff pack init; do
  zcat deb-root/usr/share/man/man1/tarvelion-builder.1.gz | grep -qx "\.SS $command" ||
    fail "the man page has no section for $command"
done
ok "the Debian package holds the builder, the applier, the guide, the recipe and the man page"

# The zip: the Windows builder beside the applier, the guide, the sample.
unzip -Z1 "$zip" | grep -v '/$' | sort >zip-files.txt
top=tarvelion-builder-$version-win32
{
  for f in tarvelion-builder.exe applier.exe publishers-guide.md sample/release-update.sh \
    sample/package/Update.ini sample/package/Language.ini sample/package/License.txt \
    sample/package/Guide.txt sample/package/Readme.txt; do
    echo "$top/$f"
  done
  for v in old new; do
    echo "$top/sample/$v/DemoApp.exe"
    (cd "$root/samples/program/common" && find . -type f | sed "s|^\./|$top/sample/$v/|")
  done
  (cd "$root/samples/program/v1" && find . -type f | sed "s|^\./|$top/sample/old/|")
  (cd "$root/samples/program/v2" && find . -type f | sed "s|^\./|$top/sample/new/|")
} | sort -u >zip-expected.txt
diff zip-expected.txt zip-files.txt || fail "the zip's files differ"
unzip -q "$zip" -d zip-root
cmp "zip-root/$top/applier.exe" "$win/bin/applier.exe" || fail "the zipped applier is not the build's"
ok "the zip holds the Windows builder beside the applier, the guide and the sample"

# A publisher's first package, in an empty folder, with the installed
# builder and no --applier.
builder=$work/deb-root/usr/bin/tarvelion-builder
mkdir first && cd first
cp -r "../zip-root/$top/sample/old" old
cp -r "../zip-root/$top/sample/new" new
"$builder" init pkg >init.txt || fail "init: $(cat init.txt)"
grep -q "main file DemoApp.exe" init.txt || fail "init: $(cat init.txt)"
installed=$work/installed
cp -r old "$installed"
setkey pkg/Update.ini Path SoftWarePath "$(winpath "$installed")"
"$builder" build --old 1.0=old --new new --files pkg --out Update.exe >build.txt 2>&1 ||
  fail "build: $(cat build.txt)"
ok "init then build with no --applier makes Update.exe"

# The zip's builder finds the applier beside it, under wine.
wine "$(winpath "$work/zip-root/$top/tarvelion-builder.exe")" build --old 1.0=old --new new \
  --files pkg --out UpdateFromZip.exe >zip-build.txt 2>&1 || fail "$(cat zip-build.txt)"
"$builder" verify UpdateFromZip.exe --old old --new new >zip-verify.txt 2>&1 ||
  fail "the zip's builder's package: $(cat zip-verify.txt)"
ok "the zip's builder, with no --applier, makes a package that verify proves"
cd "$work"

# The CI recipe on the sample: lint, build, verify, sign.
mkdir -p ci/olds
cp -r first/old ci/olds/1.0
openssl req -x509 -newkey rsa:2048 -nodes -keyout ci/key.pem -out ci/cert.pem -days 2 \
  -subj "/CN=Tarvelion Test Publisher" >/dev/null 2>&1
BUILDER=$builder SIGN_CERT=ci/cert.pem SIGN_KEY=ci/key.pem SIGN_NAME="Demo Update" \
  sh "$work/deb-root/usr/share/doc/tarvelion-builder/release-update.sh" \
  first/new first/pkg ci/olds ci/out >ci.txt 2>&1 || fail "the CI recipe: $(cat ci.txt)"
grep -q "signed: Update-1.0.exe" ci.txt || fail "the CI recipe: $(cat ci.txt)"
osslsigncode verify -CAfile ci/cert.pem -in ci/out/Update-1.0.exe >/dev/null 2>&1 ||
  fail "the recipe's package is not signed"
ok "the CI recipe lints, builds, verifies and signs the sample's package"

# The signed package updates the sample under wine, through the wizard.
wine "$work/ci/out/Update-1.0.exe" >/dev/null 2>&1 &
applier=$!
sheet=$(drive wait-window 0 '#32770' Welcome 30000) || fail "no Welcome page"
next_page "$sheet" 'Software Licence Agreement' 10000 || fail "no Licence page"
drive check "$sheet" 502 1 >/dev/null
for page in 'User Guide' 'Choose Destination Location' 'Information' 'Update Complete'; do
  next_page "$sheet" "$page" 60000 || fail "no page '$page'"
done
for box in 500 501; do drive check "$sheet" $box 0 >/dev/null; done
drive sheet "$sheet" finish >/dev/null
for _ in $(seq 150); do kill -0 "$applier" 2>/dev/null || break; sleep 0.2; done
wait "$applier" || fail "the applier did not end with exit code 0"
applier=
diff -r --exclude=Tarvelion.log --exclude=Tarvelion.bak first/new "$installed" || fail "the sample was not updated"
ok "the package updates the installed sample to the new version"
echo "$passed passed, 0 failed"

#!/usr/bin/env bash
# Makes the release packages into OUT (default build/release), versioned with
# the builder's --version:
#   tarvelion-builder_VERSION_ARCH.deb  the native builder, the applier exe,
#                                       the publisher's guide, the man page
#   tarvelion-builder-VERSION-win32.zip the Windows builder beside the applier,
#                                       the guide and the sample
#   tools/release.sh [OUT]
#   tools/release.sh --packages-only NATIVE_BUILD WIN_BUILD OUT
# The second form packs two build trees as they are, without configuring or
# building them (the release test uses it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" = --packages-only ]; then
  native=$(realpath "$2") win=$(realpath "$3") out=$(realpath -m "$4")
else
  native=$root/build/native win=$root/build/win out=$(realpath -m "${1:-$root/build/release}")
  cmake -S "$root" -B "$win" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$win" -j"$(nproc)" --target applier tarvelion-builder demo_app_1_0 demo_app_2_0
  cmake -S "$root" -B "$native" -DCMAKE_BUILD_TYPE=Release \
    -DTARVELION_APPLIER_EXE="$win/bin/applier.exe" >/dev/null
  cmake --build "$native" -j"$(nproc)" --target tarvelion-builder man_page
fi

version=$("$native/bin/tarvelion-builder" --version | awk '{print $2}')
[ -n "$version" ] || { echo "release: the builder printed no version" >&2; exit 1; }
mkdir -p "$out"
staging=$(mktemp -d "${TMPDIR:-/tmp}/tarvelion-release.XXXXXX")
trap 'rm -rf "$staging"' EXIT
(cd "$native" && cpack -G DEB -B "$staging" -D CPACK_PACKAGE_VERSION="$version" >/dev/null)
(cd "$win" && cpack -G ZIP -B "$staging" -D CPACK_PACKAGE_VERSION="$version" \
  -D CPACK_PACKAGE_FILE_NAME="tarvelion-builder-$version-win32" >/dev/null)
cp "$staging"/*.deb "$staging"/*.zip "$out/"
for f in "$staging"/*.deb "$staging"/*.zip; do echo "release: $out/$(basename "$f")"; done

#!/bin/sh
# Makes the update packages of a release, as a CI job runs it: lint the
# inputs, build one package per old version, verify each against its old
# version (the new folder must come out byte for byte), then sign them.
#
#   release-update.sh NEW_DIR PACKAGE_FILES_DIR OLD_VERSIONS_DIR OUT_DIR
#
# OLD_VERSIONS_DIR holds one folder per version the users have, named by its
# label (old/1.0, old/1.1...); OUT_DIR receives Update-<label>.exe for each.
# Environment:
#   BUILDER        the builder command (default: tarvelion-builder)
#   SIGN_CERT      the code-signing certificate (PEM); unset: not signed
#   SIGN_KEY       its private key (PEM)
#   SIGN_NAME      the description shown by Windows (default: "Update")
#   TIMESTAMP_URL  a time-stamping server (optional)
# Every step stops the job on failure: a package that does not pass lint,
# build or verify is never signed or shipped.
set -eu

if [ $# -ne 4 ]; then
  echo "usage: $0 NEW_DIR PACKAGE_FILES_DIR OLD_VERSIONS_DIR OUT_DIR" >&2
  exit 2
fi
new=$1 files=$2 olds=$3 out=$4
builder=${BUILDER:-tarvelion-builder}

lint_olds=
build_olds=
labels=
for dir in "$olds"/*/; do
  [ -d "$dir" ] || continue
  label=$(basename "$dir")
  lint_olds="$lint_olds --old ${dir%/}"
  build_olds="$build_olds --old $label=${dir%/}"
  labels="$labels $label"
done
if [ -z "$labels" ]; then
  echo "$0: no old version in $olds" >&2
  exit 1
fi
mkdir -p "$out"

echo "== lint"
# shellcheck disable=SC2086 # the --old pairs are words of their own
$builder lint $lint_olds --new "$new" --files "$files" --strict

echo "== build"
# shellcheck disable=SC2086
$builder build $build_olds --new "$new" --files "$files" --strict --out "$out/Update-{old}.exe"

echo "== verify"
for label in $labels; do
  $builder verify "$out/Update-$label.exe" --old "$olds/$label" --new "$new"
done

echo "== sign"
if [ -z "${SIGN_CERT:-}" ]; then
  echo "not signed: set SIGN_CERT and SIGN_KEY to sign the packages"
  exit 0
fi
for label in $labels; do
  package=$out/Update-$label.exe
  set -- -certs "$SIGN_CERT" -key "$SIGN_KEY" -n "${SIGN_NAME:-Update}"
  [ -n "${TIMESTAMP_URL:-}" ] && set -- "$@" -t "$TIMESTAMP_URL"
  osslsigncode sign "$@" -in "$package" -out "$package.signed"
  mv "$package.signed" "$package"
  # The signature goes after the package; the builder passes over it.
  $builder verify "$package" --old "$olds/$label" --new "$new"
done
echo "signed:$(for label in $labels; do printf ' Update-%s.exe' "$label"; done)"

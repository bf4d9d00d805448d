#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian bookworm
# machine. Safe to run again: it only installs what is missing.
set -euo pipefail

need_root() { if [ "$(id -u)" -ne 0 ]; then echo "sudo"; fi; }
SUDO=$(need_root)

packages=(cmake make g++ g++-mingw-w64-i686 binutils-mingw-w64-i686 libbz2-dev libdivsufsort-dev
  wine wine32:i386 xvfb xauth imagemagick fonts-dejavu-core x11-utils dpkg-dev libgtest-dev locales
  python3 clang libclang-rt-14-dev cppcheck libcli11-dev nlohmann-json3-dev osslsigncode openssl
  help2man zip unzip fonts-wqy-microhei strace)

missing=()
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  refresh=1
fi
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done

# bzip2's and libdivsufsort's sources for the Windows build come from Debian's source archive.
src_list=/etc/apt/sources.list.d/debian-src.sources
if [ ! -f "$src_list" ]; then
  sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $SUDO tee "$src_list" >/dev/null
  refresh=1
fi

if [ ${#missing[@]} -gt 0 ] || [ -n "${refresh:-}" ]; then
  $SUDO apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# An ordinary user for the tests that need the file system to refuse a write
# (wine as root writes past Unix permissions): tests/wine/engine_permissions.sh.
if ! id tarvelion-test >/dev/null 2>&1; then
  $SUDO useradd -m -s /bin/bash tarvelion-test
fi
# wine reports a language only when the host has its locale: the translation
# tests run the applier with LANG=de_DE.UTF-8 (0x0407), and the language
# section's test also with LANG=fr_CA.UTF-8 (0x0C0C, hexadecimal letters); the
# screenshots of the translations with Polish, Russian and Japanese, whose
# code pages (1250, 1251, 932) wine takes from the locale.
for loc in de_DE fr_CA pl_PL ru_RU ja_JP; do
  if ! locale -a 2>/dev/null | grep -qi "^$loc\.utf-\?8$"; then
    $SUDO sed -i "s/^# *\($loc.UTF-8 UTF-8\)/\1/" /etc/locale.gen
    grep -q "^$loc.UTF-8 UTF-8" /etc/locale.gen || echo "$loc.UTF-8 UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
    regenerate=1
  fi
done
if [ -n "${regenerate:-}" ]; then
  $SUDO locale-gen >/dev/null
fi
echo "setup: all packages present"

#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev nettle-dev zlib1g-dev libjpeg-dev
          libgtest-dev libgmock-dev liblnk-utils fonts-dejavu-core python3 clang-format
          ccache mold  # a compiler cache a fresh clone can hit, and a fast linker
          wine wine64  # wine: the tests build a real Wine prefix with wineboot
          nsis wixl  # installers of our own, built at test time and installed into a Wine prefix
          gcc-mingw-w64-x86-64 xvfb  # the Wine agent is cross-built; Wine gets a display of its own
          sqlite3 libxml2-utils python3-xlrd)  # readers the tests open the saved lists with
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: first the normal
# build, then the build with AddressSanitizer and UndefinedBehaviorSanitizer.
# "scripts/test.sh default" or "scripts/test.sh asan" runs one of them only.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
export QT_QPA_PLATFORM=offscreen
presets=("$@")
((${#presets[@]})) || presets=(default asan)
for preset in "${presets[@]}"; do
  echo "== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  echo "== $preset: test"
  ctest --preset "$preset"
done

#!/usr/bin/env bash
# Installs what is missing, checks the layer rule of the includes and the
# format of the sources, builds, and runs every test: first the normal build,
# then the build with AddressSanitizer and UndefinedBehaviorSanitizer.
# "scripts/test.sh default" or "scripts/test.sh asan" runs one of them only.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
echo "== layer rule and format"
python3 scripts/check_includes.py
scripts/check_format.sh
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

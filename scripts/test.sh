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
# The two builds take about 15 GB together; say so before a full disk stops
# the build half-way with a less telling error.
free_kb=$(df -Pk . | awk 'NR == 2 { print $4 }')
echo "== free disk: $((free_kb / 1024 / 1024)) GB"
((free_kb > 16 * 1024 * 1024)) || echo "warning: the default and asan builds need about 15 GB; less is free"
presets=("$@")
((${#presets[@]})) || presets=(default asan)
for preset in "${presets[@]}"; do
  echo "== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  echo "== $preset: test"
  ctest --preset "$preset"
done

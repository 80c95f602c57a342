#!/usr/bin/env bash
# Lays out the bundled sample machine anew with the fixture builder, after a
# change of what it holds or of the machine's formats, and packs it into
# data/sample-machine.tar.gz (an archive keeps its empty folders and the
# dosdevices links, which a git tree would not).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default --target make_sample_machine
fresh=$(mktemp -d)
trap 'rm -rf "$fresh"' EXIT
QT_QPA_PLATFORM=offscreen build/default/tests/make_sample_machine "$fresh/machine"
mkdir -p data
tar --sort=name --mtime=2025-03-14T09:30:00Z --owner=0 --group=0 --numeric-owner \
    -C "$fresh/machine" -cf - . | gzip -9n > data/sample-machine.tar.gz
echo "data/sample-machine.tar.gz laid out anew"

#!/usr/bin/env bash
# Installs what is missing, builds, copies the sample machine to a fresh
# folder and starts the program on it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
if [ ! -x build/default/src/app/vexlo ]; then
  echo "The program has no start yet: the libraries and their tests are built (see README.md)."
  exit 0
fi
machine=$(mktemp -d /tmp/vexlo-machine.XXXXXX)
cp -a data/sample-machine/. "$machine/"
echo "Sample machine: $machine"
WINEPREFIX="$machine" exec build/default/src/app/vexlo

#!/usr/bin/env bash
# Installs what is missing, builds, copies the sample machine to a fresh
# folder (or takes the machine named by WINEPREFIX) and starts the program on it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
if [ -d data/sample-machine ]; then
  machine=$(mktemp -d /tmp/vexlo-machine.XXXXXX)
  cp -a data/sample-machine/. "$machine/"
  echo "Sample machine: $machine"
elif [ -n "${WINEPREFIX:-}" ]; then
  machine="$WINEPREFIX"
  echo "No sample machine is bundled yet; using WINEPREFIX: $machine"
else
  echo "No sample machine is bundled yet: set WINEPREFIX to a machine folder to start the program on it."
  exit 0
fi
# The language files go into the program folder, as an installer would put them.
if [ -d data/Languages ]; then
  programs="$machine/drive_c/Program Files"
  [ -d "$machine/drive_c/Program Files (x86)" ] && programs="$machine/drive_c/Program Files (x86)"
  mkdir -p "$programs/Vexlo/Languages"
  cp -a data/Languages/. "$programs/Vexlo/Languages/"
fi
WINEPREFIX="$machine" exec build/default/src/app/vexlo

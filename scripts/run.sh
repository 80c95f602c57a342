#!/usr/bin/env bash
# Installs what is missing, builds the program (only what it needs: the
# program, its sealed data files and the Wine agent; scripts/test.sh builds
# the tests and benchmarks), unpacks the sample machine into a fresh folder
# (or takes the machine folder named by --machine) and starts the program on it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
build_start=$SECONDS
cmake --preset default >/dev/null
cmake --build --preset default --target program
echo "== the program built in $((SECONDS - build_start)) s"
# The program changes the machine it runs on, so it takes another machine
# folder only when one is named: scripts/run.sh --machine FOLDER.
if [ "${1:-}" = "--machine" ] && [ -n "${2:-}" ]; then
  machine="$2"
  echo "Machine: $machine"
else
  machine=$(mktemp -d /tmp/vexlo-machine.XXXXXX)
  tar -xzf data/sample-machine.tar.gz -C "$machine"
  echo "Sample machine: $machine (a fresh copy of data/sample-machine.tar.gz)"
fi
# The program's folder: a 32-bit program's Program Files on a 64-bit machine
# with its 32-bit half (SysWOW64's system DLLs); on one without it (a prefix
# of 64-bit Wine alone) the program runs as a 64-bit process, from the native one.
programs="$machine/drive_c/Program Files"
if [ -d "$machine/drive_c/Program Files (x86)" ] &&
  { [ -e "$machine/drive_c/windows/syswow64/kernel32.dll" ] || [ -e "$machine/drive_c/windows/syswow64/ntdll.dll" ]; }; then
  programs="$machine/drive_c/Program Files (x86)"
fi
# The language files go into the program folder, as an installer would put them.
if [ -d data/Languages ]; then
  mkdir -p "$programs/Vexlo/Languages"
  cp -a data/Languages/. "$programs/Vexlo/Languages/"
fi
# The sealed data files the build made (the software meta database, the
# history definitions) go into the settings folder.
for sealed in MetaDB.xdat HistoryCleaner.xdat; do
  if [ -f "build/default/data/$sealed" ]; then
    mkdir -p "$programs/Vexlo/Settings"
    cp "build/default/data/$sealed" "$programs/Vexlo/Settings/$sealed"
  fi
done
WINEPREFIX="$machine" exec build/default/src/app/vexlo

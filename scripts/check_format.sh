#!/usr/bin/env bash
# Fails when a source file under src/, tests/ or bench/ differs from what
# clang-format makes of it with the project's .clang-format; names the files.
# "scripts/check_format.sh --fix" reformats them instead.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files -co --exclude-standard -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' \
                     'bench/*.cpp' 'bench/*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
clang-format --dry-run -Werror "${files[@]}"
echo "format check: ${#files[@]} files keep to .clang-format"

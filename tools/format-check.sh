#!/usr/bin/env bash
# Checks that every tracked C++ file is formatted as .clang-format says; lists the places that
# differ and fails when there is one. With --fix it formats those files instead.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
if ! command -v clang-format >/dev/null 2>&1; then
  echo "format-check: clang-format is missing (tools/install-deps.sh installs it)" >&2
  exit 2
fi
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
  mapfile -t files < <(find src tests bench \( -name '*.cpp' -o -name '*.h' \) | sort)
fi
# files deleted in the working tree but not yet in the index
existing=()
for f in "${files[@]}"; do [ -f "$f" ] && existing+=("$f"); done
[ ${#existing[@]} -eq 0 ] && exit 0
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${existing[@]}"
  exit 0
fi
if ! clang-format --dry-run --Werror "${existing[@]}"; then
  echo "format-check: the files above are not formatted; run tools/format-check.sh --fix" >&2
  exit 1
fi

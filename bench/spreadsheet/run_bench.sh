#!/usr/bin/env bash
# Builds and runs the spreadsheet benchmark against a private server of its own.
#   bench/spreadsheet/run_bench.sh [--rows N] [--small N] [--import-rows N] [--runs N]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$top/build}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target bench_spreadsheet
dir="$build/bench-sheet-localdb"
"$top/tools/localdb.sh" --dir "$dir" start >/dev/null
trap '"$top/tools/localdb.sh" --dir "$dir" stop >/dev/null' EXIT
"$build/bench/spreadsheet/bench_spreadsheet" --port "$("$top/tools/localdb.sh" --dir "$dir" port)" "$@"

#!/usr/bin/env bash
# Builds and runs the duplicates and import-check benchmark against a private server of its own.
#   bench/checks/run_bench.sh [--rows N] [--file-rows N] [--runs N]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$top/build}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target bench_checks
dir="$build/bench-checks-localdb"
"$top/tools/localdb.sh" --dir "$dir" start >/dev/null
trap '"$top/tools/localdb.sh" --dir "$dir" stop >/dev/null' EXIT
"$build/bench/checks/bench_checks" --port "$("$top/tools/localdb.sh" --dir "$dir" port)" "$@"

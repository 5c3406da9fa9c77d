#!/usr/bin/env bash
# Builds and runs the monthly statistics benchmark against a private server of its own.
#   bench/report/run_monthly_bench.sh [--rows 200000] [--runs 7]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$top/build}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target bench_monthly_statistics
dir="$build/bench-monthly-localdb"
"$top/tools/localdb.sh" --dir "$dir" start >/dev/null
trap '"$top/tools/localdb.sh" --dir "$dir" stop >/dev/null' EXIT
"$build/bench/report/bench_monthly_statistics" --port "$("$top/tools/localdb.sh" --dir "$dir" port)" "$@"

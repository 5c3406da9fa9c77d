#!/usr/bin/env bash
# Builds and runs the report benchmark against a private server of its own, with the project's
# templates as the software root.
#   bench/report/run_bench.sh [--rows 10000,2000] [--runs 3]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$top/build}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target bench_report
dir="$build/bench-report-localdb"
"$top/tools/localdb.sh" --dir "$dir" start >/dev/null
trap '"$top/tools/localdb.sh" --dir "$dir" stop >/dev/null' EXIT
KESTANE_ROOT="$top/templates" QT_QPA_PLATFORM=offscreen \
  "$build/bench/report/bench_report" --port "$("$top/tools/localdb.sh" --dir "$dir" port)" "$@"

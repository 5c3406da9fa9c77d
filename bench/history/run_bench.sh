#!/usr/bin/env bash
# Builds and runs the change history benchmark against a private MariaDB server of its own.
#   bench/history/run_bench.sh [--rows N] [--register N] [--rounds N]   (KTN_BUILD: build folder, default build)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${KTN_BUILD:-$top/build}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target bench_history
dir="$build/bench-history-localdb"
"$top/tools/localdb.sh" --dir "$dir" start >/dev/null
trap '"$top/tools/localdb.sh" --dir "$dir" stop >/dev/null' EXIT
"$build/bench/history/bench_history" --port "$("$top/tools/localdb.sh" --dir "$dir" port)" "$@"

#!/usr/bin/env bash
# Builds and runs the database benchmark against a private server of its own.
#   bench/run_db_bench.sh [--rows N]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" -j2 --target bench_db
dir="$top/build/bench-localdb"
"$top/tools/localdb.sh" --dir "$dir" start >/dev/null
trap '"$top/tools/localdb.sh" --dir "$dir" stop >/dev/null' EXIT
"$top/build/bench/db/bench_db" --port "$("$top/tools/localdb.sh" --dir "$dir" port)" --keep "$@"

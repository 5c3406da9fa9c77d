#!/usr/bin/env bash
# Builds and runs the bulk lookup benchmark against a private MariaDB server of its own and the
# service simulator.
#   bench/identity_service/run_kps_bench.sh [--rows N] [--rounds R]     (KTN_BUILD: build folder, default build)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${KTN_BUILD:-$top/build}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target bench_kps
dir="$build/bench-localdb"
"$top/tools/localdb.sh" --dir "$dir" start >/dev/null
trap '"$top/tools/localdb.sh" --dir "$dir" stop >/dev/null' EXIT
"$build/bench/identity_service/bench_kps" --port "$("$top/tools/localdb.sh" --dir "$dir" port)" "$@"

#!/usr/bin/env bash
# Builds and runs the register window benchmark against a private server of its own, on Qt's
# offscreen platform (it paints into memory as it would on a screen).
#   bench/register/run_bench.sh [--rows N] [--runs N]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$top/build}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target bench_register
dir="$build/bench-register-localdb"
"$top/tools/localdb.sh" --dir "$dir" start >/dev/null
trap '"$top/tools/localdb.sh" --dir "$dir" stop >/dev/null' EXIT
QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS=disabled: \
  "$build/bench/register/bench_register" --port "$("$top/tools/localdb.sh" --dir "$dir" port)" --keep "$@"

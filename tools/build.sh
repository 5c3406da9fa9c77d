#!/usr/bin/env bash
# Configures and builds the project into ./build (two jobs: the machines have two cores).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
launcher=()
# A compiler cache, where one is installed, lets several checkouts share their objects.
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build "$top/build" -j2 "$@"

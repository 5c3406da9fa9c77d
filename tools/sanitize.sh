#!/usr/bin/env bash
# Builds the whole ctest suite with clang and AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer (the "sanitize" preset, into ./build-asan) and runs it.
#   tools/sanitize.sh [--build-only] [ctest arguments...]
# Runs under a low priority; the build and the tests use two jobs. A sanitizer report fails the
# test that triggered it (halt_on_error). Prints the wall time of the build and of the run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
build_only=0
if [ "${1:-}" = "--build-only" ]; then build_only=1; shift; fi
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
start=$(date +%s)
nice -n 15 cmake --preset sanitize "${launcher[@]}" >/dev/null
nice -n 15 cmake --build --preset sanitize
built=$(date +%s)
echo "sanitize: build took $((built - start)) s"
[ "$build_only" = 1 ] && exit 0
status=0
nice -n 15 ctest --preset sanitize "$@" || status=$?
echo "sanitize: tests took $(($(date +%s) - built)) s (exit $status)"
exit $status

#!/usr/bin/env bash
# Runs each libFuzzer harness of fuzz/ for a bounded time, one after the other, at a low priority.
#   tools/fuzz.sh [-t SECONDS] [HARNESS...]     (default: 60 s each, every harness)
# Builds the harnesses with the "sanitize" preset (clang, into ./build-asan) when needed. Each
# harness starts from its seeds (fuzz/seeds/NAME and the project's fixtures) and keeps what it
# finds in build-asan/fuzz/corpus/NAME, so a later run goes on from there. A crash, hang or
# out-of-memory input lands in build-asan/fuzz/artifacts/NAME/. Prints one line per harness
# (seconds, executions, corpus size, findings) and adds it to build-asan/fuzz/runs.log; exits 1
# when a harness found something.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
seconds=60
if [ "${1:-}" = "-t" ]; then seconds=$2; shift 2; fi
all=(settings_file version_file soap_answer http_answer report_expression sheet_reader fr3_template zip_archive)
harnesses=("$@")
[ ${#harnesses[@]} -eq 0 ] && harnesses=("${all[@]}")

# Per harness: largest input (bytes), memory ceiling (MB) and time ceiling of one input (s).
limits() {
  case $1 in
    settings_file | version_file) echo "8192 512 5" ;;
    soap_answer | http_answer) echo "16384 512 5" ;;
    report_expression) echo "4096 512 5" ;;
    sheet_reader) echo "65536 1024 10" ;;
    fr3_template) echo "32768 1024 10" ;;
    zip_archive) echo "32768 1024 10" ;;
    *) echo "unknown harness: $1" >&2; exit 2 ;;
  esac
}
# Seed folders besides fuzz/seeds/NAME: the fixtures of the tests and the shipped templates.
seeds() {
  [ -d "fuzz/seeds/$1" ] && echo "fuzz/seeds/$1"
  case $1 in
    sheet_reader) echo tests/data/sheet ;;
    zip_archive) echo tests/data/sheet ;; # .xlsx and .ods are zip archives
    fr3_template) echo tests/platform/report/data templates/KestaneYesilKart/Raporlar templates/KestaneKimlikSorgu/Raporlar ;;
  esac
}

build=build-asan
if [ ! -f "$build/build.ninja" ]; then
  launcher=()
  command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  nice -n 15 cmake --preset sanitize "${launcher[@]}" >/dev/null
fi
nice -n 15 cmake --build "$build" -j2 --target fuzzers

# Qt's own one-time allocations are not leaks of an input.
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_stack_use_after_return=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
# The readers that take a path get a scratch file; in memory, the settings writer's flush to the
# disk does not set the pace.
[ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ] && export TMPDIR=/dev/shm
status=0
mkdir -p "$build/fuzz"
for h in "${harnesses[@]}"; do
  read -r maxlen rss timeout <<<"$(limits "$h")"
  corpus=$build/fuzz/corpus/$h
  artifacts=$build/fuzz/artifacts/$h/
  mkdir -p "$corpus" "$artifacts"
  read -r -a seedDirs <<<"$(seeds "$h" | tr '\n' ' ')"
  log=$build/fuzz/$h.log
  before=$(find "$artifacts" -type f | wc -l)
  rc=0
  nice -n 15 "$build/fuzz/fuzz_$h" -max_total_time="$seconds" -max_len="$maxlen" -rss_limit_mb="$rss" \
    -timeout="$timeout" -artifact_prefix="$artifacts" -print_final_stats=1 \
    "$corpus" "${seedDirs[@]}" >"$log" 2>&1 || rc=$?
  after=$(find "$artifacts" -type f | wc -l)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  found="nothing"
  if [ "$rc" -ne 0 ] || [ "$after" -gt "$before" ]; then
    found="$(grep -m1 -oE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer): [^ ]+( [^ ]+)?|runtime error: .*|SUMMARY: .*' "$log" || echo "exit $rc") -> $artifacts"
    status=1
  fi
  line="$(date -u +%Y-%m-%dT%H:%MZ) $h: ${seconds}s, ${execs:-?} executions, corpus $(find "$corpus" -type f | wc -l) files, found: $found"
  echo "$line"
  echo "$line" >>"$build/fuzz/runs.log"
done
exit $status

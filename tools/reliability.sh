#!/usr/bin/env bash
# Runs the fault and bad-input tests (database cuts and kills, identity-service faults, leftovers
# of killed runs, English messages, typed input) N times and writes how each case fared to
# tests/reliability/fault-runs.md, which tests/RELIABILITY.md links.
#
#   tools/reliability.sh [--runs N] [--build DIR]
#
# Each row of that file is one case of a test (a Qt Test function and its data row), with the
# number of runs and of failures. Exit status 0 when no case failed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
runs=1
build="$top/build"
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    *) echo "kullanım: tools/reliability.sh [--runs N] [--build DIR]" >&2; exit 2 ;;
  esac
done
tests='^(test_write_outcomes|test_server_killed|test_db_cut|test_db_reconnect|test_bad_input|test_kps_lookup|test_backup_steps|test_whole_file|test_file_download|test_cli_register|test_zip_archive|test_kps_cli|test_message_boxes)$'
log=$(mktemp /tmp/ktn-reliability.XXXXXX)
trap 'rm -f "$log"' EXIT
start=$(date +%s)
for i in $(seq 1 "$runs"); do
  (cd "$build" && ctest -R "$tests" -V --timeout 600) >>"$log" 2>&1 || true
done
took=$(($(date +%s) - start))
out="$top/tests/reliability/fault-runs.md"
mkdir -p "$(dirname "$out")"
{
  echo "# Fault and bad-input cases from real runs (tools/reliability.sh)"
  echo
  echo "Last run: $(date -u '+%Y-%m-%d %H:%M UTC'), $runs run(s), $took s; written by tools/reliability.sh."
  echo
  echo "| Test | Case | Runs | Failed |"
  echo "|---|---|---|---|"
  sed -nE 's/^[0-9]+: (PASS|FAIL!) +: ([A-Za-z0-9_]+)::([A-Za-z0-9_]+)(\((.*)\))?.*$/\1\t\2\t\3\t\5/p' "$log" |
    awk -F'\t' '$3 != "initTestCase" && $3 != "cleanupTestCase" {k=$2 "\t" $3 ($4 != "" ? " (" $4 ")" : ""); n[k]++; if ($1 == "FAIL!") f[k]++}
      END {for (k in n) {split(k, p, "\t"); printf "| %s | %s | %d | %d |\n", p[1], p[2], n[k], f[k] + 0}}' | sort
  # A test program that crashed, timed out or was not built has no case lines: it counts whole.
  sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([A-Za-z0-9_]+) .*(Failed|Exception|Timeout|Not Run).*$/| \1 | (the whole program: \2) | 1 | 1 |/p' "$log" | sort
} >"$out"
failed=$(grep -c '| [1-9][0-9]* |$' "$out" || true)
echo "$out: $(($(wc -l <"$out") - 6)) cases, $failed with failures"
[ "$failed" -eq 0 ]

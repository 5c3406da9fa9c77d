#!/usr/bin/env bash
# Makes each hostile file at the size found in the field and reads it as the program does, under
# a hard ceiling of address space and time, and prints one line per case: what the program said,
# its memory at the start and at its peak (resident), and the seconds it took. The figures go to
# tests/reliability/limits.md by hand, with the date.
#
#   tests/reliability/limits.sh [BUILD_DIR]      (default: build)
#
# Runs under nice: the machines are shared.
set -uo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
probe=$build/tests/reliability/hostile-probe
[ -x "$probe" ] || { echo "hostile-probe yok: cmake --build $build --target hostile-probe" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
# The ceilings the cases are held to: 4 GB of address space (the program's own is well under
# 1 GB), 600 s.
ulimit -v $((4 * 1024 * 1024))

run() { # NAME COMMAND...
  local name=$1; shift
  local out
  # CPU seconds as well as the wall clock: on a shared machine the clock says little.
  out=$(nice -n 15 timeout 600 /usr/bin/time -f 'işlemci_saniye=%U+%S' "$probe" "$@" 2>&1 | grep -v XDG_RUNTIME_DIR)
  local rc=$?
  [ $rc -eq 124 ] && out="600 saniyede bitmedi"
  printf '%-36s %s\n' "$name" "$(echo "$out" | tr '\n' ' ')"
}

mk() { nice -n 15 "$probe" make "$@" >/dev/null || echo "yapılamadı: $*" >&2; }

mk xlsx-bomb "$work/bomba.xlsx" 90000000              # about 5 MB, 5 GB of XML
run "xlsx zip bomb ($(du -h "$work/bomba.xlsx" | cut -f1))" import "$work/bomba.xlsx"
mk xlsx-long-text "$work/metin.xlsx" 200000000       # one text of 200 MB, under the sheet's limit
run "one text of 200 MB ($(du -h "$work/metin.xlsx" | cut -f1))" import "$work/metin.xlsx"
mk xlsx-empty-strings "$work/bos.xlsx" 77000000       # about 380 KB
run "empty shared strings ($(du -h "$work/bos.xlsx" | cut -f1))" import "$work/bos.xlsx"
mk xlsx-huge-cells "$work/hucre.xlsx" 900             # about 0.9 MB
run "huge cells ($(du -h "$work/hucre.xlsx" | cut -f1))" import "$work/hucre.xlsx"
mk xlsx-large-cells "$work/hucre2.xlsx" 6000         # cells of 32,000 characters
run "6,000 cells of 32,000 chars ($(du -h "$work/hucre2.xlsx" | cut -f1))" import "$work/hucre2.xlsx"
mk csv-separators "$work/ayirici.csv" $((60 * 1024 * 1024))
run "csv of separators (60 MB)" import "$work/ayirici.csv"
rm -f "$work"/*.xlsx "$work"/*.csv

mk report-objects "$work/nesne.fr3" 19999
run "19,999 objects, PDF" report "$work/nesne.fr3" "$work/nesne.pdf"
run "19,999 objects, preview" preview "$work/nesne.fr3"
mk report-rows "$work/satir.fr3" 100000
run "2,000 objects x 100,000 rows" preview "$work/satir.fr3"
mk report-picture "$work/resim.fr3"
run "5600x40 picture, PDF" report "$work/resim.fr3" "$work/resim.pdf"
run "5600x40 picture, preview" preview "$work/resim.fr3"
mk report-fonts "$work/yazi.fr3"
run "huge fonts, PDF" report "$work/yazi.fr3" "$work/yazi.pdf"
run "huge fonts, preview" preview "$work/yazi.fr3"
mk report-barcode "$work/barkod.fr3" 100000
run "bar code of 100,000 digits" report "$work/barkod.fr3" "$work/barkod.pdf"

run "settings /dev/full" settings /dev/full

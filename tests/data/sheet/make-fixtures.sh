#!/usr/bin/env bash
# Makes the workbook fixtures from their flat OpenDocument sources with LibreOffice (package
# libreoffice-calc-nogui). Run it again after changing a .fods file.
set -euo pipefail
cd "$(dirname "$0")"
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
lo() { soffice -env:UserInstallation=file://"$profile" --headless --convert-to "$@" >/dev/null; }
lo xls:"MS Excel 97" list.fods
lo xlsx:"Calc MS Excel 2007 XML" list.fods
lo ods list.fods
lo xlsx:"Calc MS Excel 2007 XML" heading.fods
lo xls:"MS Excel 97" formulas.fods
lo xlsx:"Calc MS Excel 2007 XML" formulas.fods
lo ods formulas.fods
# The .xls files of other programs and versions are written by hand.
python3 make-biff.py

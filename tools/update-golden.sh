#!/usr/bin/env bash
# Writes the kept page pictures of the nine documents (tests/reports/golden) anew from the
# templates as they are now: run it after a deliberate change of a template or of the page layout,
# look at the pictures, and commit them with the change.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cmake --build "$top/build" -j2 --target test_document_pages
cd "$top/build"
KTN_UPDATE_GOLDEN=1 ctest -R '^test_document_pages$' --output-on-failure
git -C "$top" status --short tests/reports/golden

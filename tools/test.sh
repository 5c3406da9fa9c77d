#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds, and runs every test through ctest. The
# tests start their own MariaDB server (a ctest fixture) and stop it again.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/install-deps.sh"
# An unformatted C++ file fails the run before anything is built.
"$top/tools/format-check.sh"
"$top/tools/build.sh"
cd "$top/build"
ctest --output-on-failure -j2 "$@"

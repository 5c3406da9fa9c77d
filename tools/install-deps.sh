#!/usr/bin/env bash
# Installs every Debian 12 package the project needs to build, run and test.
# Safe to run again: only missing packages are installed. clang, its runtimes (ASan, UBSan,
# libFuzzer) and llvm-symbolizer serve the sanitizer and fuzzing builds (tools/sanitize.sh,
# tools/fuzz.sh).
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build pkg-config git clang-format
  qt6-base-dev qt6-base-dev-tools libqt6sql6 libqt6opengl6-dev libgl-dev
  qt6-l10n-tools qt6-tools-dev qt6-translations-l10n
  libmariadb-dev libmariadb-dev-compat mariadb-server mariadb-client
  libzip-dev zipcmp zipmerge ziptool zip unzip libxlsxwriter-dev libsodium-dev zlib1g-dev
  libgtest-dev libbenchmark-dev
  xvfb xauth openbox xdotool imagemagick fonts-dejavu-core libxcb1-dev
  poppler-utils procps iproute2 python3 openssl
  libreoffice-calc-nogui qt6-charts-dev ccache libzint-dev zbar-tools
  lintian desktop-file-utils dpkg-dev fakeroot
  clang libclang-rt-14-dev llvm-14
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq || true
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The distribution's server must not run as a system service: the project starts its own.
if command -v systemctl >/dev/null 2>&1 && systemctl is-active --quiet mariadb 2>/dev/null; then
  systemctl stop mariadb >/dev/null 2>&1 || true
fi
exit 0

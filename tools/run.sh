#!/usr/bin/env bash
# Installs what is missing, builds, starts the project's own MariaDB server and prepares the
# register's database, then starts the program.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/install-deps.sh"
"$top/tools/build.sh"
"$top/tools/localdb.sh" start
port=$("$top/tools/localdb.sh" port)

# The program's settings file, pointing at the local server.
deploy="$top/deploy"
mkdir -p "$deploy/Ayarlar"
ini="$deploy/Ayarlar/KTN-WIN32.INI"
if [ ! -f "$ini" ]; then
  printf '[SECURITY]\r\nDB_SERVER=127.0.0.1\r\nDB_PORT=%s\r\nDB_NAME=KestaneYesilKartData\r\nUSERNAME=root\r\nPASSWORD=\r\nDB_TYPE=mysql-5\r\n' "$port" >"$ini"
  chmod 600 "$ini"
fi
sed -i "s/^DB_PORT=.*\r\$/DB_PORT=$port\r/" "$ini"
"$top/build/src/cli/yesilkart" --settings "$ini" db init
echo "Veritabanı sunucusu: $("$top/tools/localdb.sh" status)"

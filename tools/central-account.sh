#!/usr/bin/env bash
# Creates (or brings up to date) a database account of the register on the central server.
#
#   tools/central-account.sh [--client "COMMAND"] [--database NAME] [--user NAME] [--host PATTERN]
#                            [--role gunluk|yonetim] [--require-ssl]
#
# The account's password is the first line of standard input; with nothing on standard input a
# new one is made and printed once. It never appears on a command line.
#
# Roles:
#   gunluk  (default) the workstations' account: SELECT, INSERT, UPDATE, DELETE on each table of the
#           register, and only SELECT on the change history (degisiklik_gecmisi), which the
#           triggers fill with their definer's rights. No other right: it cannot create, alter or
#           drop tables, change triggers, or see other databases. The grants name the tables the
#           database holds now: run this again after a `yesilkart db init` that added a table.
#   yonetim the administrator's account for `yesilkart db init`, `db check` and the first
#           administrator user: every right on the register's database and nothing beyond it.
#           The history triggers run with this account's rights: keep it.
#
# --client is the command that runs SQL as the server's administrator, statements on standard
# input (default: "mariadb", as root over the server's socket). --host is the account's host part
# (default "%": any address; better the directorate's network, e.g. "10.34.%"). --require-ssl
# refuses the account unencrypted sessions (the server needs a certificate; DB_TLS=Y on the
# workstations).
set -euo pipefail
client="mariadb"
database="kestaneyesilkartdata"
user="yesilkart"
host="%"
role="gunluk"
require_ssl=false
usage() {
  sed -n '3,5p' "$0" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case "$1" in
  --client) client=$2; shift 2 ;;
  --database) database=$2; shift 2 ;;
  --user) user=$2; shift 2 ;;
  --host) host=$2; shift 2 ;;
  --role) role=$2; shift 2 ;;
  --require-ssl) require_ssl=true; shift ;;
  -h | --help) sed -n '2,25p' "$0"; exit 0 ;;
  *) echo "central-account: bilinmeyen seçenek: $1" >&2; usage ;;
  esac
done
# Names reach the statements as identifiers and literals: only plain characters are accepted.
[[ "$database" =~ ^[A-Za-z0-9_]{1,64}$ ]] || { echo "central-account: geçersiz veritabanı adı: $database" >&2; exit 2; }
[[ "$user" =~ ^[A-Za-z0-9_.-]{1,80}$ ]] || { echo "central-account: geçersiz hesap adı: $user" >&2; exit 2; }
[[ "$host" =~ ^[A-Za-z0-9_.%:-]{1,255}$ ]] || { echo "central-account: geçersiz makine deseni: $host" >&2; exit 2; }
case "$role" in gunluk | yonetim) ;; *) echo "central-account: --role gunluk ya da yonetim olmalı" >&2; exit 2 ;; esac

password=""
if [ ! -t 0 ]; then IFS= read -r password || true; fi
password=${password%$'\r'}
generated=false
if [ -z "$password" ]; then
  password=$(head -c 18 /dev/urandom | base64 | tr '+/' '-_')
  generated=true
fi
# A string literal: backslashes and quotes escaped.
literal() {
  local s=${1//\\/\\\\}
  s=${s//\'/\\\'}
  printf "'%s'" "$s"
}
account="$(literal "$user")@$(literal "$host")"
sql() { $client "$@"; }

tables=$(printf 'SELECT table_name FROM information_schema.tables WHERE table_schema = %s ORDER BY 1;\n' \
  "$(literal "$database")" | sql -N -B)
[ -n "$tables" ] || { echo "central-account: \`$database\` veritabanında tablo yok; önce \"yesilkart db init\" (yönetim hesabıyla) çalıştırılmalı." >&2; [ "$role" = yonetim ] || exit 1; }

{
  echo "CREATE USER IF NOT EXISTS $account IDENTIFIED BY $(literal "$password");"
  echo "ALTER USER $account IDENTIFIED BY $(literal "$password") REQUIRE $($require_ssl && echo SSL || echo NONE);"
  # Whatever the account held before goes: it holds exactly what follows.
  echo "REVOKE ALL PRIVILEGES, GRANT OPTION FROM $account;"
  if [ "$role" = yonetim ]; then
    echo "GRANT ALL PRIVILEGES ON \`$database\`.* TO $account;"
  else
    while IFS= read -r t; do
      [ -n "$t" ] || continue
      t=${t//\`/\`\`}
      if [ "$(printf '%s' "$t" | tr '[:upper:]' '[:lower:]')" = degisiklik_gecmisi ]; then
        echo "GRANT SELECT ON \`$database\`.\`$t\` TO $account;"
      else
        echo "GRANT SELECT, INSERT, UPDATE, DELETE ON \`$database\`.\`$t\` TO $account;"
      fi
    done <<<"$tables"
  fi
} | sql

echo "Hesap hazır: '$user'@'$host' ($role) — \`$database\`$($require_ssl && echo ', yalnızca şifreli bağlantı')."
if $generated; then
  echo "Şifre (yalnızca şimdi gösterilir; ayarlar dosyasında PASSWORD): $password"
fi

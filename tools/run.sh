#!/usr/bin/env bash
# Installs what is missing, builds, starts the project's own MariaDB server and prepares the
# register's database, lays out the program's folder ./deploy, and starts the program there.
#
# deploy/ holds what an installation holds beside the program: Ayarlar/KTN-WIN32.INI (pointing at
# the local server, with a database account of the program's own), resim.jpg (the splash picture)
# and srv.sh (started at login; makes sure the local server runs). On the first run one
# administrator user is added to the register; its login name and password are printed once.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/install-deps.sh"
# Only the programs laid out here (tools/test.sh builds the tests and benchmarks too).
"$top/tools/build.sh" --target KestaneYesilKart yedekleme yesilkart kps-simulator
deploy="$top/deploy"
ini="$deploy/Ayarlar/KTN-WIN32.INI"
ini_value() { [ -f "$ini" ] && tr -d '\r' <"$ini" | sed -n "s/^$1=//p" | head -n 1 || true; }
# A server folder made anew takes the port that the settings file already names.
start_port=()
[ -f "$top/.localdb/port" ] || [ -z "$(ini_value DB_PORT)" ] || start_port=(--port "$(ini_value DB_PORT)")
"$top/tools/localdb.sh" start "${start_port[@]}"
port=$("$top/tools/localdb.sh" port)

# The server keeps database names in lower case (lower_case_table_names=1); the backup utility
# finds the database's folder as DB_YOLU + DB_NAME, so the name is written as the folder is named.
database=kestaneyesilkartdata
dbuser=yesilkart
admin=yonetici
mkdir -p "$deploy/Ayarlar"
chmod 700 "$deploy/Ayarlar"

new_secret() { python3 -c 'import secrets; print(secrets.token_urlsafe(15))'; }

# The program's own database account (never root). Its password lives only in the settings file
# (readable by its owner only); the account is made again from it when the server's folder is new.
dbpass=$(ini_value PASSWORD)
if [ "$(ini_value USERNAME)" != "$dbuser" ] || [ -z "$dbpass" ]; then dbpass=$(new_secret); fi
"$top/tools/localdb.sh" sql <<SQL
CREATE USER IF NOT EXISTS '$dbuser'@'127.0.0.1' IDENTIFIED BY '$dbpass';
ALTER USER '$dbuser'@'127.0.0.1' IDENTIFIED BY '$dbpass';
GRANT ALL PRIVILEGES ON \`$database\`.* TO '$dbuser'@'127.0.0.1';
SQL

# The settings file: Windows-1254 text with CR LF line ends, as the program's readers expect.
umask 077
# DB_YOLU, SERVIS_DURDUR and SERVIS_BASLAT are for the backup utility: the server's data folder
# and the commands that stop and start it.
printf '[SECURITY]\r\nDB_SERVER=127.0.0.1\r\nDB_PORT=%s\r\nDB_NAME=%s\r\nUSERNAME=%s\r\nPASSWORD=%s\r\nDB_TYPE=mysql-5\r\nEXE_YOLU=%s/\r\nDB_YOLU=%s/\r\nSERVIS_DURDUR="%s" stop\r\nSERVIS_BASLAT="%s" start\r\n' \
  "$port" "$database" "$dbuser" "$dbpass" "$deploy" "$top/.localdb/data" "$top/tools/localdb.sh" "$top/tools/localdb.sh" \
  | iconv -f UTF-8 -t CP1254 >"$ini.new"
mv "$ini.new" "$ini"
umask 022

"$top/build/src/cli/yesilkart" --settings "$ini" db init

# One administrator user on the first run: only the hash of the password is stored.
users=$("$top/tools/localdb.sh" sql -N -B -e "SELECT COUNT(*) FROM \`$database\`.opduser WHERE loginname='$admin'")
if [ "$users" = "0" ]; then
  adminpass=$(new_secret)
  printf '%s\n' "$adminpass" | "$top/build/src/cli/yesilkart" --settings "$ini" user add "$admin" "Yönetici" --rol yonetici >/dev/null
  echo "Yönetici kullanıcısı eklendi. Bu bilgiler yalnızca bir kez gösterilir:"
  echo "  Kullanıcı Adı: $admin"
  echo "  Şifre:         $adminpass"
fi

# The backup utility writes into Yedekler/ beside the program.
mkdir -p "$deploy/Yedekler"

# The program and what lies beside it.
install -m 755 "$top/build/src/app/ui/KestaneYesilKart" "$deploy/KestaneYesilKart"
backup=$(find "$top/build/src" -maxdepth 4 -type f -name yedekleme -perm -u+x 2>/dev/null | head -n 1)
[ -n "$backup" ] && install -m 755 "$backup" "$deploy/yedekleme"
if [ ! -f "$deploy/resim.jpg" ]; then
  convert -size 497x536 gradient:'#ffffff'-'#d6edd0' \
    -fill '#2e8b3a' -stroke '#1f6b2a' -strokewidth 2 -draw 'roundrectangle 128,150 368,310 18,18' \
    -fill '#ffffff' -stroke none -draw 'rectangle 230,185 266,275' -draw 'rectangle 203,212 293,248' \
    -fill '#8cc98f' -draw 'rectangle 148,325 348,331' -draw 'rectangle 178,341 318,347' \
    -fill '#e8f4e4' -draw 'rectangle 0,470 497,536' \
    -quality 90 "$deploy/resim.jpg"
fi
cat >"$deploy/srv.sh" <<EOF
#!/bin/sh
# Started by the program when its login dialog opens: makes sure the local database server runs.
exec "$top/tools/localdb.sh" start >/dev/null 2>&1
EOF
chmod 755 "$deploy/srv.sh"

# Report templates under the software root, where the program and `yesilkart report` look for
# them; a template already there (perhaps changed in "Rapor Tasarımı") is left as it is.
export KESTANE_ROOT="${KESTANE_ROOT:-$deploy/KestaneYazilim}"
for d in KestaneYesilKart/Raporlar KestaneKimlikSorgu/Raporlar; do
  mkdir -p "$KESTANE_ROOT/$d"
  for t in "$top/templates/$d"/*.fr3; do
    [ -e "$KESTANE_ROOT/$d/$(basename "$t")" ] || install -m 644 "$t" "$KESTANE_ROOT/$d/"
  done
done

# --- Identity-sharing service: kps-simulator, a stand-in for the central service -------------
# It answers "Tek Sorgula", "Toplu Sorgula" and `yesilkart lookup` from its fictitious people on
# 127.0.0.1; KPS_URL, BUSE and BASS in the settings file point the program at it. Started anew on
# every run (the one of the previous run is stopped by its process id).
kps_pidf="$deploy/kps-simulator.pid"
if [ -f "$kps_pidf" ] && kill -0 "$(cat "$kps_pidf")" 2>/dev/null; then kill "$(cat "$kps_pidf")" || true; fi
kps_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# The password goes through the environment (readable by its owner only), never the command line.
KPS_SIM_PASSWORD=deneme nohup "$top/build/src/identity_service/simulator/kps-simulator" --port "$kps_port" --user 34001 \
  >"$deploy/kps-simulator.log" 2>&1 &
echo $! >"$kps_pidf"
for _ in $(seq 1 50); do grep -q '^kps-simulator: http' "$deploy/kps-simulator.log" && break; sleep 0.1; done
for key in KPS_URL BUSE BASS; do sed -i "/^$key=/d" "$ini"; done
printf 'KPS_URL=http://127.0.0.1:%s/sbkpsws/service.asmx\r\nBUSE=34001\r\nBASS=deneme\r\n' "$kps_port" >>"$ini"
echo "Kimlik paylaşım servisi (benzetim): $(head -n 1 "$deploy/kps-simulator.log")"
# ---------------------------------------------------------------------------------------------

# --- Online update: update-server, a local update server with a signed newer version ---------
# The directorate's signing key (made once, readable by its owner only) signs a copy of the
# program published one version above the installed one; the settings point the program at the
# server, so "Programı İnternetten Güncelle" finds it. The installer (kur.sh) puts the verified
# file in place of the program once the program has ended.
yk="$top/build/src/cli/yesilkart"
upd="$deploy/guncelleme-sunucusu"
mkdir -p "$upd"
signkey="$deploy/Ayarlar/guncelleme-gizli.key"
[ -f "$signkey" ] || "$yk" update keygen "$signkey" >/dev/null 2>&1
# An Ed25519 secret key ends with its public key.
"$yk" --settings "$ini" setting set TANIM_GUNCELLEME_ACIK_ANAHTAR \
  "$(base64 -d <"$signkey" | tail -c 32 | base64 -w 0)" >/dev/null
install -m 755 "$top/build/src/app/ui/KestaneYesilKart" "$upd/KestaneYesilKart"
installed=$("$yk" --settings "$ini" setting get TANIM_VERSION_INTEGER | tr -d '\r\n')
newer=$(awk -v v="$installed" 'BEGIN { split(v, a, /[.,]/); print a[1] + 1 }')
today=$(date +%d.%m.%Y)
# The signature covers the version, the date, the file's name, length and SHA-256.
printf '[Guncelle]\r\nGuncel Versiyon=%s\r\nGuncelemeTarihi=%s\r\nGuncelle=%s\r\nYenilikler=2\r\nYeni1=%s\r\nYeni2=%s\r\nImza=%s\r\n' \
  "$newer" "$today" "Deneme güncellemesi (yerel güncelleme sunucusu)" \
  "Güncelleme imzalı olarak yayımlanır" "İmzası doğrulanmayan dosya yüklenmez" \
  "$("$yk" update sign "$upd/KestaneYesilKart" "$signkey" --version "$newer" --date "$today")" \
  | iconv -f UTF-8 -t CP1254 >"$upd/guncelle.ini"
{
  echo '#!/bin/sh'
  echo '# The installer the update starts: waits for the program to end, then puts the new file in place.'
  echo 'sleep 2'
  echo "install -m 755 \"$deploy/KestaneYesilKartguncelleme/KestaneYesilKart\" \"$deploy/KestaneYesilKart\""
  echo "echo \"\$(date): güncelleme yüklendi\" >>\"$deploy/kur.log\""
} >"$deploy/kur.sh"
chmod 755 "$deploy/kur.sh"
upd_pidf="$deploy/update-server.pid"
if [ -f "$upd_pidf" ] && kill -0 "$(cat "$upd_pidf")" 2>/dev/null; then kill "$(cat "$upd_pidf")" || true; fi
nohup "$top/build/src/update/server/update-server" --folder "$upd" >"$deploy/update-server.log" 2>&1 &
echo $! >"$upd_pidf"
for _ in $(seq 1 50); do grep -q '^update-server: http' "$deploy/update-server.log" && break; sleep 0.1; done
upd_url=$(sed -n 's/^update-server: //p' "$deploy/update-server.log" | head -n 1)
"$yk" --settings "$ini" setting set TANIM_DEFAULT_UPDATE_URL "$upd_url" >/dev/null
"$yk" --settings "$ini" setting set TANIM_GUNCELLEME_DOSYASI guncelle.ini >/dev/null
"$yk" --settings "$ini" setting set TANIM_INDIRILECEK_EXE_ADI KestaneYesilKart >/dev/null
"$yk" --settings "$ini" setting set TANIM_GUNCELLEME_EXE_DOSYASI "/bin/sh $deploy/kur.sh" >/dev/null
echo "Güncelleme sunucusu (yerel): $upd_url (sunulan sürüm $newer, kurulu sürüm $installed)"
# ---------------------------------------------------------------------------------------------

echo "Veritabanı sunucusu: $("$top/tools/localdb.sh" status)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Ekran yok (DISPLAY boş): program başlatılmadı. Başlatmak için: cd $deploy && ./KestaneYesilKart" >&2
  exit 1
fi
cd "$deploy"
exec ./KestaneYesilKart "$@"

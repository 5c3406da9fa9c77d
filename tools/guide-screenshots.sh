#!/usr/bin/env bash
# Makes the screenshots of the user guide (docs/kullanim/resimler/) from the real program on a
# virtual display, with a fixed demo register, so that they can be made again after a change.
#
#   tools/guide-screenshots.sh [--out DIR] [--only NAME]
#
# The demo register: a private MariaDB server (build/kilavuz/db), a database made by
# `yesilkart db init`, an administrator "yonetici" (a new random password each run, typed into the
# login dialog), a list of 60 identity numbers of the identity-service simulator's made-up people
# (kps-simulator --generate) imported with `yesilkart import` (three of them twice) and filled
# with `yesilkart lookup --all` from the simulator. Then each scene of tools/guide-scenes/ (a script of
# /work/shared/tools/screenshot's kind: type, key, click, wait-window, shot) is played on a fresh
# start of the program; its shots land in DIR (default docs/kullanim/resimler).
# Needs a built program (tools/build.sh) and the screenshot tool's packages (xvfb, openbox,
# xdotool, imagemagick: tools/install-deps.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${KTN_BUILD:-$top/build}
out="$top/docs/kullanim/resimler"; only=""
while [ $# -gt 0 ]; do
  case $1 in
    --out) out=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "guide-screenshots: unknown option $1" >&2; exit 2 ;;
  esac
done
shot_tool=${KTN_SCREENSHOT:-/work/shared/tools/screenshot}
[ -x "$shot_tool" ] || shot_tool="$top/tools/screenshot"
py=/usr/bin/python3; [ -x "$py" ] || py=python3
[ -n "${KTN_BUILD:-}" ] || cmake --build "$build" -j2 --target KestaneYesilKart yesilkart kps-simulator >/dev/null
yk="$build/src/cli/yesilkart"
sim="$build/src/identity_service/simulator/kps-simulator"
work="$top/build/kilavuz"
deploy="$work/deploy"
rm -rf "$deploy"; mkdir -p "$deploy/Ayarlar" "$out"

# --- The demo register ---------------------------------------------------------------------------
dbdir="$work/db"
"$top/tools/localdb.sh" --dir "$dbdir" stop >/dev/null 2>&1 || true
rm -rf "$dbdir"
"$top/tools/localdb.sh" --dir "$dbdir" start >/dev/null
port=$("$top/tools/localdb.sh" --dir "$dbdir" port)
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  "$top/tools/localdb.sh" --dir "$dbdir" stop >/dev/null 2>&1 || true
}
trap cleanup EXIT
dbpass=$("$py" -c 'import secrets; print(secrets.token_urlsafe(15))')
"$top/tools/localdb.sh" --dir "$dbdir" sql <<SQL
CREATE USER 'yesilkart'@'127.0.0.1' IDENTIFIED BY '$dbpass';
GRANT ALL PRIVILEGES ON \`kestaneyesilkartdata\`.* TO 'yesilkart'@'127.0.0.1';
SQL
KPS_SIM_PASSWORD=deneme "$sim" --port 0 --user 34001 --generate 60 >"$work/kps-simulator.log" 2>&1 &
sim_pid=$!
for _ in $(seq 1 100); do grep -q '^kps-simulator: http' "$work/kps-simulator.log" && break; sleep 0.1; done
kps_url=$(sed -n 's/^kps-simulator: \([^ ]*\).*/\1/p' "$work/kps-simulator.log" | head -n 1)
case $kps_url in */service.asmx) ;; *) kps_url="${kps_url%/}/sbkpsws/service.asmx" ;; esac
ini="$deploy/Ayarlar/KTN-WIN32.INI"
umask 077
printf '[SECURITY]\r\nDB_SERVER=127.0.0.1\r\nDB_PORT=%s\r\nDB_NAME=kestaneyesilkartdata\r\nUSERNAME=yesilkart\r\nPASSWORD=%s\r\nDB_TYPE=mysql-5\r\nEXE_YOLU=%s/\r\nKPS_URL=%s\r\nBUSE=34001\r\nBASS=deneme\r\n' \
  "$port" "$dbpass" "$deploy" "$kps_url" >"$ini"
umask 022
export KESTANE_ROOT="$top/templates"
ykrun() { "$yk" --settings "$ini" --user yonetici "$@"; }
ykrun db init >/dev/null
adminpass=$("$py" -c 'import secrets; print(secrets.token_hex(6))')
printf '%s\n' "$adminpass" | ykrun user add yonetici "Ayşe Yönetici" --rol yonetici >/dev/null
printf '%s\n' "$("$py" -c 'import secrets; print(secrets.token_hex(6))')" |
  ykrun user add memur "Mehmet Memur" --rol kullanici >/dev/null
"$py" - >"$work/liste.csv" <<'PY'
def tckn(first9):
    d = [int(c) for c in f"{first9:09d}"]
    d.append(((sum(d[0:9:2]) * 7 - sum(d[1:8:2])) % 10 + 10) % 10)
    d.append(sum(d) % 10)
    return "".join(map(str, d))
doctors = ["DR. AYŞE KARAAĞAÇ", "DR. MEHMET ÖZTÜRK", "DR. ŞÜKRÜ ÇELİK"]
print("TC Kimlik No;Aile Hekimi")
for i in range(60):
    print(f"{tckn(200000000 + 37 * i)};{doctors[i % 3]}")
PY
ykrun import "$work/liste.csv" >/dev/null
# Three people registered twice, for the duplicates' list.
head -n 4 "$work/liste.csv" >"$work/tekrar.csv"
ykrun import "$work/tekrar.csv" >/dev/null
ykrun lookup --all >/dev/null || true
cp "$work/liste.csv" "$deploy/liste.csv"

# The program's folder, as an installation lays it out.
install -m 755 "$build/src/app/ui/KestaneYesilKart" "$deploy/KestaneYesilKart"
[ -f "$top/deploy/resim.jpg" ] && cp "$top/deploy/resim.jpg" "$deploy/" ||
  convert -size 497x536 gradient:'#ffffff'-'#d6edd0' "$deploy/resim.jpg"

# A session folder of its own, as a desktop session has: the program allows one copy a session,
# and copies started elsewhere on this machine must not count.
export XDG_RUNTIME_DIR="$work/oturum"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

# --- Scenes ------------------------------------------------------------------------------------------
scenes="$top/tools/guide-scenes"
for scene in "$scenes"/*.txt; do
  name=$(basename "$scene" .txt)
  [ -n "$only" ] && [ "$name" != "$only" ] && continue
  # The login is typed at the start of every scene: @KULLANICI@ and @SIFRE@ are filled in here.
  sed -e "s/@KULLANICI@/yonetici/g" -e "s/@SIFRE@/$adminpass/g" "$scene" >"$work/scene.txt"
  (cd "$deploy" && "$shot_tool" --size 1280x800 --wait 3 --dir "$out" --script "$work/scene.txt" -- ./KestaneYesilKart) |
    sed "s/^/$name: /"
done
rm -f "$out/program.log" "$work/scene.txt"
echo "guide-screenshots: $(ls "$out"/*.png 2>/dev/null | wc -l) pictures in $out"

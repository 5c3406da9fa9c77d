#!/usr/bin/env bash
# Eight workstations on one register for a bounded time, then consistency checks.
#
#   tools/soak.sh [--seconds N] [--workers N] [--windows 0|2] [--build DIR]
#
# Starts a MariaDB server of its own (build/soak-localdb, tools/localdb.sh) and the identity-service
# simulator, creates a register, and runs N (default 8) `yesilkart` processes side by side for the
# given time (default 120 s), each doing a random mix of the daily commands: single and bulk lookups,
# list imports, searches, setting changes, user adds (all of them also try to add one shared login),
# prints that store counts (`report iptal`), exports. Beside them, on a virtual X display (Xvfb),
# two (--windows) copies of the register window (tests/reliability/soak_window.cpp) do what a clerk
# does there: searches, the listing, single lookups, saves, decisions, deliveries, cancellations
# and "Yeni Başvuru Aç", every save with a token of its own in the file number; at the end both
# edit one shared record, the first saving before the second, which had read the record before
# that save. (The command-line tool has no command that changes an application's status, so the
# status changes come from the windows.) Then it checks that
#   - every row an import reported as added is there, and none twice (no number imported twice);
#   - every row's full name agrees with its parts and every looked-up row has its residence address;
#   - no login name exists twice, and the shared login was added by exactly one workstation;
#   - the change history has exactly one "Ekleme" row per register row, and every row a lookup
#     filled has the change row of that fill;
#   - every save of the windows left exactly one history row (none for a save that failed), and
#     of the two saves of the shared record the later one is stored, each with its history row;
#   - no command ended with a crash, a time-out or an English message.
# The figures go to tests/reliability/soak.md (overwritten by each run) and to standard output.
# Exit status 0 when every check passed. Not part of the ctest run (it runs for minutes).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
secs=120
workers=8
windows=2
build="$top/build"
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) secs=$2; shift 2 ;;
    --workers) workers=$2; shift 2 ;;
    --windows) windows=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    *) echo "kullanım: tools/soak.sh [--seconds N] [--workers N] [--windows 0|2] [--build DIR]" >&2; exit 2 ;;
  esac
done
yk_bin="$build/src/cli/yesilkart"
sim_bin="$build/src/identity_service/simulator/kps-simulator"
[ -x "$yk_bin" ] || yk_bin=$(find "$build" -name yesilkart -type f -perm -u+x | head -1)
[ -x "$sim_bin" ] || sim_bin=$(find "$build" -name kps-simulator -type f -perm -u+x | head -1)
[ -x "$yk_bin" ] && [ -x "$sim_bin" ] || { echo "soak: build yesilkart and kps-simulator first" >&2; exit 1; }
win_bin="$build/tests/reliability/soak-window"
if [ "$windows" -gt 0 ]; then
  [ "$windows" -eq 2 ] || { echo "soak: --windows is 0 or 2" >&2; exit 2; }
  [ -x "$win_bin" ] || { echo "soak: build soak-window first (cmake --build build --target soak-window)" >&2; exit 1; }
  command -v Xvfb >/dev/null || { echo "soak: Xvfb is needed for the windows (tools/install-deps.sh)" >&2; exit 1; }
fi

dbdir="$build/soak-localdb"
"$top/tools/localdb.sh" --dir "$dbdir" start >/dev/null
port=$("$top/tools/localdb.sh" --dir "$dbdir" port)
sql() { "$top/tools/localdb.sh" --dir "$dbdir" sql -N -B "$db" -e "$1"; }

work=$(mktemp -d /tmp/ktn-soak.XXXXXX)
db="ktn_soak_$$"
sim_pid=""
xvfb_pid=""
win_pids=()
cleanup() {
  for p in "${win_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  "$top/tools/localdb.sh" --dir "$dbdir" sql -e "DROP DATABASE IF EXISTS $db" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# The simulator, on a free port, with its default account (34001 / deneme).
"$sim_bin" --port 0 >"$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 1 100); do grep -q "http://" "$work/sim.out" 2>/dev/null && break; sleep 0.1; done
endpoint=$(grep -o 'http://[^ ]*' "$work/sim.out" | head -1)
[ -n "$endpoint" ] || { echo "soak: the simulator did not start" >&2; exit 1; }

mkdir -p "$work/Ayarlar"
settings="$work/Ayarlar/KTN-WIN32.INI"
printf '[SECURITY]\r\nDB_SERVER=127.0.0.1\r\nDB_PORT=%s\r\nDB_NAME=%s\r\nUSERNAME=root\r\nPASSWORD=\r\nDB_TYPE=mysql-5\r\nKPS_URL=%s\r\nBUSE=34001\r\nBASS=deneme\r\nKPS_TIMEOUT=5\r\n' \
  "$port" "$db" "$endpoint" >"$settings"
"$yk_bin" --settings "$settings" db init >/dev/null

# Identity numbers with valid check digits: workstation w, list i, row r -> unique per list.
tckn() {
  python3 - "$1" <<'EOF'
import sys
base = sys.argv[1]
d = [int(c) for c in base]
d10 = ((d[0] + d[2] + d[4] + d[6] + d[8]) * 7 - (d[1] + d[3] + d[5] + d[7])) % 10
d11 = (sum(d) + d10) % 10
print(base + str(d10) + str(d11))
EOF
}
people=(12345678028 23456789060 34567812028 45678901044 56789034002)
{
  echo "TC;Doktor"
  for p in "${people[@]}"; do echo "$p;Dr. Soak"; done
} >"$work/seed.csv"
seed=$("$yk_bin" --settings "$settings" import "$work/seed.csv" | head -1)

worker() {
  local w=$1 end=$2 i=0 log="$work/w$w.log"
  : >"$log"
  while [ "$(date +%s)" -lt "$end" ]; do
    i=$((i + 1))
    local op=$((RANDOM % 9)) args=() input="" label
    case $op in
      0) args=(lookup "${people[$((RANDOM % 5))]}") ;;
      1)
        local csv="$work/w$w-$i.csv"
        {
          echo "TC;Doktor"
          for r in 1 2 3; do tckn "$(printf '7%02d%04d%02d' "$w" "$i" "$r" | cut -c1-9)"; done | sed 's/$/;Dr. W/'
        } >"$csv"
        args=(import "$csv") ;;
      2) args=(search "Adı Soyadı" icinde "A" --limit 50) ;;
      3) args=(setting set TANIM_MEMUR_BILGISI "MEMUR $w-$i") ;;
      4) args=(user add soak_ortak "Ortak"); input="Sifre.123" ;;
      5) args=(user add "soak_w${w}_$i" "İş İstasyonu $w"); input="Sifre.123" ;;
      6) args=(report iptal --pdf "$work/w$w-$i.pdf" "Adı Soyadı" icinde "" --limit 20) ;;
      7) args=(export "$work/w$w-$i.csv.out.csv" "Adı Soyadı" icinde "" --limit 100) ;;
      8) args=(lookup --all "Adı Soyadı" icinde "" --limit 5) ;;
    esac
    case ${args[0]} in
      user | setting) label="${args[0]} ${args[1]}" ;;
      lookup) [ "${args[1]}" = --all ] && label="lookup --all" || label="lookup" ;;
      *) label=${args[0]} ;;
    esac
    [ "$op" = 4 ] && label="user add ortak"
    local t0 t1 rc out err
    t0=$(date +%s%N)
    set +e
    out=$(printf '%s\n' "$input" | timeout 120 "$yk_bin" --settings "$settings" --user "istasyon$w" "${args[@]}" 2>"$work/w$w.err")
    rc=$?
    set -e
    t1=$(date +%s%N)
    err=$(head -c 300 "$work/w$w.err" | tr '\n\t' '  ')
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$w" "$label" "$rc" "$(((t1 - t0) / 1000000))" \
      "$(printf '%s' "$out" | head -1 | tr '\t' ' ')" "$err" >>"$log"
    rm -f "$work/w$w-$i.pdf" "$work/w$w-$i.csv.out.csv"
  done
}

# The register windows, on a display of their own.
display=""
if [ "$windows" -gt 0 ]; then
  n=90
  while [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1400x900x24 -nolisten tcp >"$work/xvfb.out" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 100); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.1; done
  [ -e /tmp/.X11-unix/X$n ] || { echo "soak: Xvfb did not start" >&2; exit 1; }
  display=":$n"
  mkdir -p "$work/el-sikisma"
fi

start=$(date +%s)
end=$((start + secs))
pids=()
for w in $(seq 1 "$workers"); do
  worker "$w" "$end" &
  pids+=($!)
done
for t in $(seq 1 "$windows"); do
  DISPLAY="$display" QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS=disabled: \
    timeout $((secs + 300)) "$win_bin" --settings "$settings" --user "pencere$t" --station $((workers + t)) \
    --seconds "$secs" --log "$work/p$t.log" --people "$(IFS=,; echo "${people[*]}")" \
    --shared "${people[0]}" --handshake "$work/el-sikisma" --turn "$t" >"$work/p$t.out" 2>&1 &
  win_pids+=($!)
done
wait "${pids[@]}"
winrc=()
for p in "${win_pids[@]}"; do
  set +e
  wait "$p"
  winrc+=($?)
  set -e
done
win_pids=()
cat "$work"/w*.log >"$work/all.log"
if [ "$windows" -gt 0 ]; then cat "$work"/p*.log >>"$work/all.log"; fi

# --- checks ------------------------------------------------------------------------------------
fail=0
check() { # name, ok(0/1), detail
  local mark="geçti"
  [ "$2" = 1 ] || { mark="KALDI"; fail=1; }
  printf '| %s | %s | %s |\n' "$1" "$mark" "$3" >>"$work/checks.md"
}
: >"$work/checks.md"
added=$(awk -F'\t' '$2=="import" && $3==0 {s+=$5} END {print s+0}' "$work/all.log")
unknownImports=$(grep -c "Sonucu bilinmeyen" "$work/all.log" || true)
rows=$(sql "SELECT COUNT(*) FROM yesil_kart")
check "satır sayısı = tohum + eklendiği bildirilen" $([ "$rows" -eq $((seed + added)) ] && echo 1 || echo 0) \
  "sunucuda $rows, tohum $seed + içe aktarılan $added"
dup=$(sql "SELECT COUNT(*) FROM (SELECT sbTCKimlikNo FROM yesil_kart WHERE sbTCKimlikNo LIKE '7%' GROUP BY sbTCKimlikNo HAVING COUNT(*) > 1) d")
check "hiçbir numara iki kez aktarılmadı" $([ "$dup" -eq 0 ] && echo 1 || echo 0) "$dup numara iki kez"
badName=$(sql "SELECT COUNT(*) FROM yesil_kart WHERE adi_soyadi <> TRIM(CONCAT(sbAd, ' ', sbSoyad))")
check "Adı Soyadı parçalarıyla uyuşuyor" $([ "$badName" -eq 0 ] && echo 1 || echo 0) "$badName satır uyuşmuyor"
badAddr=$(sql "SELECT COUNT(*) FROM yesil_kart WHERE sbadrKoyAdresi_Mahalle <> '' AND ysIkametAdresi NOT LIKE CONCAT('%', sbadrKoyAdresi_Mahalle, '%')")
check "ikamet adresi parçalarıyla uyuşuyor" $([ "$badAddr" -eq 0 ] && echo 1 || echo 0) "$badAddr satır uyuşmuyor"
twice=$(sql "SELECT COUNT(*) FROM (SELECT loginname FROM opduser GROUP BY loginname HAVING COUNT(*) > 1) d")
shared=$(sql "SELECT COUNT(*) FROM opduser WHERE loginname = 'soak_ortak'")
sharedOk=$(awk -F'\t' '$2=="user add ortak" && $3==0 {n++} END {print n+0}' "$work/all.log")
sharedTried=$(awk -F'\t' '$2=="user add ortak" {n++} END {print n+0}' "$work/all.log")
check "hiçbir kullanıcı adı iki kez yok" $([ "$twice" -eq 0 ] && [ "$shared" -le 1 ] && echo 1 || echo 0) \
  "iki kez olan $twice; ortak ad sunucuda $shared kez, $sharedTried denemeden $sharedOk tanesi eklendi dedi"
check "ortak kullanıcıyı tek istasyon ekledi" $([ "$sharedOk" -eq "$shared" ] && echo 1 || echo 0) \
  "eklendi diyen $sharedOk, sunucuda $shared"
histIns=$(sql "SELECT COUNT(*) FROM yesil_kart y WHERE (SELECT COUNT(*) FROM degisiklik_gecmisi h WHERE h.kayit_id = y.id AND h.islem = 'Ekleme') <> 1")
check "her satırın tek bir ekleme geçmişi var" $([ "$histIns" -eq 0 ] && echo 1 || echo 0) "$histIns satırda değil"
# A lookup that finds the row as it already is changes nothing and leaves no history row (the
# same five people are looked up again and again): what must hold is that every row a lookup
# filled has the history row of that fill.
lookOk=$(awk -F'\t' '($2 == "lookup" || $2 == "pencere sorgu") && $3==0 {n++} END {print n+0}' "$work/all.log")
filled=$(sql "SELECT COUNT(*) FROM yesil_kart WHERE sbAd <> ''")
filledNoHist=$(sql "SELECT COUNT(*) FROM yesil_kart y WHERE y.sbAd <> '' AND NOT EXISTS (SELECT 1 FROM degisiklik_gecmisi h WHERE h.kayit_id = y.id AND h.islem = 'Değişiklik' AND h.alanlar LIKE '%\"sbAd\"%')")
check "sorguyla dolan her satırın değişiklik geçmişi var" \
  $([ "$filledNoHist" -eq 0 ] && { [ "$lookOk" -eq 0 ] || [ "$filled" -gt 0 ]; } && echo 1 || echo 0) \
  "başarılı tek sorgu $lookOk, dolu satır $filled, dolduğu geçmişte olmayan $filledNoHist"
crashes=$(awk -F'\t' '$3>=124 {n++} END {print n+0}' "$work/all.log")
winBad=0
for rc in "${winrc[@]}"; do [ "$rc" -eq 0 ] || winBad=$((winBad + 1)); done
check "çökme ya da zaman aşımı yok" $([ "$crashes" -eq 0 ] && [ "$winBad" -eq 0 ] && echo 1 || echo 0) \
  "$crashes komut; pencerelerin çıkış kodları: ${winrc[*]:-yok}"
if [ "$windows" -gt 0 ]; then
  sql "SELECT id, DATE_FORMAT(zaman, '%Y-%m-%d %H:%i:%s'), kullanici, alanlar FROM degisiklik_gecmisi
       WHERE islem = 'Değişiklik' AND kullanici LIKE 'pencere%'" >"$work/history.tsv"
  stored=$(sql "SELECT ysDosyaNo FROM yesil_kart WHERE sbTCKimlikNo = '${people[0]}' ORDER BY id LIMIT 1")
  python3 "$top/tests/reliability/soak_history.py" "$work/all.log" "$work/history.tsv" "$stored" >"$work/history.out"
  IFS=$'\t' read -r _ tokOk tokSaved tokFailed tokUnknown tokBad tokList < <(grep '^tokens' "$work/history.out")
  check "pencerelerin her kaydının tek geçmiş satırı var" "$tokOk" \
    "kaydedildi denen $tokSaved, kaydedilemedi denen $tokFailed, sonucu bilinmeyen $tokUnknown; uymayan $tokBad ${tokList:-}"
  IFS=$'\t' read -r _ lastOk lastValue h1 h2 after < <(grep '^last' "$work/history.out")
  saves=$(awk -F'\t' '$2=="pencere son kayıt" {printf "%s%s → %s", (n++ ? ", " : ""), $5, $3} END {if (!n) printf "yok"}' "$work/all.log")
  check "bir kaydı iki iş istasyonu düzeltince sonraki kayıt kalır" "$lastOk" \
    "sunucuda '$lastValue'; geçmişte SON-1 $h1 satır, SON-2 $h2 satır, SON-2 sonra: $after; kayıtlar (çıkış kodu): $saves"
fi
english=$(awk -F'\t' '$6 ~ /(error|Error|failed|cannot|unknown|Not a|QIODevice|std::|Q[A-Z][A-Za-z]+(::[a-z]+)?:)/ {n++} END {print n+0}' "$work/all.log")
check "İngilizce ileti yok" $([ "$english" -eq 0 ] && echo 1 || echo 0) "$english komut"

commands=$(wc -l <"$work/all.log")
byop=$(awk -F'\t' '{k=$2; n[k]++; if ($3!=0) f[k]++; t[k]+=$4} END {for (k in n) printf "| %s | %d | %d | %d |\n", k, n[k], f[k]+0, t[k]/n[k]}' "$work/all.log" | sort)

out="$top/tests/reliability/soak.md"
mkdir -p "$(dirname "$out")"
{
  echo "# Eight workstations on one register (tools/soak.sh)"
  echo
  echo "Last run: $(date -u '+%Y-%m-%d %H:%M UTC'), $workers workstations (yesilkart processes) and $windows"
  echo "register windows (tests/reliability/soak_window.cpp on Xvfb), $secs s,"
  echo "$commands commands; MariaDB $(sql 'SELECT VERSION()'); written by tools/soak.sh."
  echo
  echo "| Command | Runs | Exit ≠ 0 | Mean ms |"
  echo "|---|---|---|---|"
  echo "$byop"
  echo
  echo "| Check | Result | Figures |"
  echo "|---|---|---|"
  cat "$work/checks.md"
  echo
  echo "Imports whose outcome was not known: $unknownImports. Exit ≠ 0 counts include the expected"
  echo "refusals (the shared login already added, a bulk lookup with a person the simulator does not know)."
  echo "The \`pencere ...\` rows are the register windows' actions; a window's save exits 1 when the window"
  echo "showed an error (another workstation's row had changed under it is not one) and 3 when its outcome"
  echo "was not known."
  echo
  echo "Messages of commands that exited ≠ 0 (first of each kind):"
  echo
  awk -F'\t' '$3!=0 && $6!="" {k=$2; key=k "|" substr($6,1,80); if (!(key in s)) {s[key]=1; printf "- `%s`: %s\n", $2, substr($6,1,200)}}' "$work/all.log" | head -20
} >"$out"
cat "$out"
exit $fail

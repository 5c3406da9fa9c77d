#!/usr/bin/env bash
# The register on a MariaDB Galera cluster of three nodes behind HAProxy, all on 127.0.0.1, driven
# through the command-line tool as a directorate would use it; a node is killed twice on the way.
# Not part of the test suite: it needs a few minutes and its own ports.
#
#   tools/galera-cluster.sh [--rows 30000] [--lookup 3000] [--single] [--no-kill] [--keep] [--dir DIR]
#
#   --rows N     identity numbers in the imported list (default 30000)
#   --lookup N   records filled by the bulk lookup from the identity-service simulator (default 3000)
#   --single     the same steps on one plain server without HAProxy (the figures to compare with)
#   --no-kill    the cluster without killing a node (clean figures)
#   --keep       leave the servers running at the end (their folder and ports are printed)
#   --dir DIR    working folder (default build/galera); made anew on every run
#
# Steps, each timed: db init; the import of the list; the bulk lookup; searches; an export; a
# print to PDF; the change history; the statistics. In the cluster the primary node (the one
# HAProxy sends sessions to) is killed (SIGKILL, by its process id) in the middle of the import
# and of the bulk lookup, and brought back; it must catch up by incremental state transfer (IST).
# At the end the three nodes must hold the same rows, history and access log, no identity number
# may be held twice and no row may have two "Ekleme" history rows, and what the tool printed
# (records added, records filled, rows exported, rows found) must agree with the servers.
# Exit status 0 when every check holds. The figures are printed as a Markdown table line.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
rows=30000; lookup_rows=3000; single=0; kill_nodes=1; keep=0; dir=""
while [ $# -gt 0 ]; do
  case $1 in
    --rows) rows=$2; shift 2 ;;
    --lookup) lookup_rows=$2; shift 2 ;;
    --single) single=1; kill_nodes=0; shift ;;
    --no-kill) kill_nodes=0; shift ;;
    --keep) keep=1; shift ;;
    --dir) dir=$2; shift 2 ;;
    -h|--help) sed -n '2,23p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "galera-cluster: unknown option $1" >&2; exit 2 ;;
  esac
done
dir=${dir:-$top/build/galera}
build=${KTN_BUILD:-$top/build}
# The system's interpreter (a shim in front of it may take long to start on a busy machine).
py=/usr/bin/python3; [ -x "$py" ] || py=python3

# --- What it needs -------------------------------------------------------------------------------
need=()
[ -f /usr/lib/galera/libgalera_smm.so ] || need+=(galera-4)
command -v haproxy >/dev/null 2>&1 || [ -x /usr/sbin/haproxy ] || need+=(haproxy)
if [ ${#need[@]} -gt 0 ] && [ $single = 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  echo "galera-cluster: installing ${need[*]}"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null ||
    { $SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null; }
  # The package's own service is not used; the script starts HAProxy with its own configuration.
  if command -v systemctl >/dev/null 2>&1 && systemctl is-active --quiet haproxy 2>/dev/null; then
    $SUDO systemctl stop haproxy || true
  fi
fi
# KTN_BUILD names a build folder whose programs are used as they are.
[ -n "${KTN_BUILD:-}" ] || cmake --build "$build" -j2 --target yesilkart kps-simulator >/dev/null
yk="$build/src/cli/yesilkart"
sim="$build/src/identity_service/simulator/kps-simulator"
mariadbd=$(command -v mariadbd || echo /usr/sbin/mariadbd)
haproxy=$(command -v haproxy || echo /usr/sbin/haproxy)
me=$(id -un)

# --- Folder, ports, clean-up ---------------------------------------------------------------------
[ -f "$dir/pids" ] && while read -r pid; do kill -9 "$pid" 2>/dev/null || true; done <"$dir/pids"
rm -rf "$dir"; mkdir -p "$dir"; dir=$(cd "$dir" && pwd)
: >"$dir/pids"
free_ports() {
  "$py" - "$1" <<'PY'
import socket, sys
socks = []
for _ in range(int(sys.argv[1])):
    s = socket.socket(); s.bind(("127.0.0.1", 0)); socks.append(s)
print(" ".join(str(s.getsockname()[1]) for s in socks))
PY
}
read -r -a ports <<<"$(free_ports 13)"
# node n (1..3): client port, group port, IST port, SST port
cport() { echo "${ports[$((4 * ($1 - 1)))]}"; }
gport() { echo "${ports[$((4 * ($1 - 1) + 1))]}"; }
iport() { echo "${ports[$((4 * ($1 - 1) + 2))]}"; }
sport() { echo "${ports[$((4 * ($1 - 1) + 3))]}"; }
proxy_port=${ports[12]}
declare -A node_pid=()
sim_pid=""; proxy_pid=""

cleanup() {
  [ $keep = 1 ] && { echo "galera-cluster: left running in $dir (process ids in $dir/pids)"; return; }
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  [ -n "$proxy_pid" ] && kill "$proxy_pid" 2>/dev/null || true
  for n in "${!node_pid[@]}"; do kill "${node_pid[$n]}" 2>/dev/null || true; done
  for n in "${!node_pid[@]}"; do
    for _ in $(seq 1 300); do kill -0 "${node_pid[$n]}" 2>/dev/null || break; sleep 0.1; done
  done
}
trap cleanup EXIT

fail() { echo "galera-cluster: FAILED: $*" >&2; exit 1; }
now() { date +%s.%N; }
secs() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b - a }'; }
declare -A took=()

sql_node() { # node, statement on the register's database: tab-separated rows, no heading
  local n=$1; shift
  mariadb --no-defaults --socket="$dir/node$n/mysqld.sock" -uroot -N -B kestaneyesilkartdata -e "$*"
}
status_of() { # node, status variable
  mariadb --no-defaults --socket="$dir/node$1/mysqld.sock" -uroot -N -B -e "SHOW STATUS LIKE '$2'" 2>/dev/null | cut -f2
}

# --- Servers ---------------------------------------------------------------------------------------
write_config() { # node
  local n=$1 d="$dir/node$n"
  mkdir -p "$d/data" "$d/tmp"
  {
    echo "[mysqld]"
    echo "datadir=$d/data"
    echo "socket=$d/mysqld.sock"
    echo "pid-file=$d/mysqld.pid"
    echo "tmpdir=$d/tmp"
    echo "log-error=$d/mysqld.log"
    echo "port=$(cport "$n")"
    echo "bind-address=127.0.0.1"
    echo "user=$me"
    echo "skip-name-resolve"
    echo "character-set-server=latin5"
    echo "collation-server=latin5_turkish_ci"
    echo "max-connections=300"
    echo "innodb-buffer-pool-size=128M"
    echo "innodb-flush-log-at-trx-commit=2"
    # What the program needs of every server of the set-up.
    echo "lower_case_table_names=1"
    echo "log_bin_trust_function_creators=1"
    echo "innodb_autoinc_lock_mode=2"
    echo "binlog_format=ROW"
    echo "default_storage_engine=InnoDB"
    if [ $single = 0 ]; then
      echo "wsrep_on=ON"
      echo "wsrep_provider=/usr/lib/galera/libgalera_smm.so"
      echo "wsrep_cluster_name=kestane"
      echo "wsrep_cluster_address=gcomm://127.0.0.1:$(gport 1),127.0.0.1:$(gport 2),127.0.0.1:$(gport 3)"
      echo "wsrep_node_name=node$n"
      echo "wsrep_node_address=127.0.0.1:$(gport "$n")"
      echo "wsrep_provider_options=\"gmcast.listen_addr=tcp://127.0.0.1:$(gport "$n");ist.recv_addr=127.0.0.1:$(iport "$n");gcache.size=512M\""
      # The nodes start from copies of one folder, so a state transfer only ever tells a node
      # where to start (or, in the worst case, loads a dump); no transfer tool is needed.
      echo "wsrep_sst_method=mysqldump"
      echo "wsrep_sst_auth=sst:$sstpass"
      echo "wsrep_sst_receive_address=127.0.0.1:$(cport "$n")"
      echo "wsrep_slave_threads=2"
    fi
  } >"$d/my.cnf"
  # The other nodes start from a copy of the first one's folder (see below).
  [ "$n" = 1 ] || return 0
  # The system tables are made without the cluster's settings (a bootstrap run with them waits).
  mariadb-install-db --no-defaults --user="$me" --datadir="$d/data" --tmpdir="$d/tmp" \
    --auth-root-authentication-method=normal --skip-test-db --lower-case-table-names=1 \
    >"$d/install.log" 2>&1 || fail "mariadb-install-db of node $n, see $d/install.log"
}

start_node() { # node [extra options]
  local n=$1; shift
  "$mariadbd" --defaults-file="$dir/node$n/my.cnf" "$@" >>"$dir/node$n/mysqld.out" 2>&1 &
  node_pid[$n]=$!
  echo "${node_pid[$n]}" >>"$dir/pids"
}

synced() { # node
  [ "$(status_of "$1" wsrep_local_state_comment)" = Synced ]
}

wait_node() { # node: until it answers (and, in a cluster, is Synced)
  local n=$1
  for _ in $(seq 1 1800); do
    kill -0 "${node_pid[$n]}" 2>/dev/null || fail "node $n ended, see $dir/node$n/mysqld.log"
    if mariadb --no-defaults --socket="$dir/node$n/mysqld.sock" -uroot -e 'select 1' >/dev/null 2>&1; then
      [ $single = 1 ] && return 0
      synced "$n" && return 0
    fi
    sleep 0.1
  done
  fail "node $n not ready within 180 s, see $dir/node$n/mysqld.log"
}

dbpass=$("$py" -c 'import secrets; print(secrets.token_urlsafe(15))')
sstpass=$("$py" -c 'import secrets; print(secrets.token_urlsafe(15))')
for n in 1 2 3; do
  [ $single = 1 ] && [ $n -gt 1 ] && break
  write_config $n
done
# The program's account, the state transfer's, and (for HAProxy's check) an account without
# rights or password that can only log in.
make_accounts() {
  mariadb --no-defaults --socket="$dir/node1/mysqld.sock" -uroot <<SQL
CREATE USER 'sst'@'localhost' IDENTIFIED BY '$sstpass';
CREATE USER 'sst'@'127.0.0.1' IDENTIFIED BY '$sstpass';
GRANT ALL PRIVILEGES ON *.* TO 'sst'@'localhost';
GRANT ALL PRIVILEGES ON *.* TO 'sst'@'127.0.0.1';
CREATE USER 'yesilkart'@'127.0.0.1' IDENTIFIED BY '$dbpass';
GRANT ALL PRIVILEGES ON \`kestaneyesilkartdata\`.* TO 'yesilkart'@'127.0.0.1';
CREATE USER 'haproxy'@'127.0.0.1';
SQL
}
stop_node() { # node: a clean shutdown
  kill "${node_pid[$1]}"
  for _ in $(seq 1 1200); do kill -0 "${node_pid[$1]}" 2>/dev/null || return 0; sleep 0.1; done
  fail "node $1 did not stop within 120 s"
}
t0=$(now)
if [ $single = 1 ]; then
  start_node 1; wait_node 1; make_accounts
else
  # The cluster is made on node 1; nodes 2 and 3 start from a copy of its stopped folder, so that
  # they join without a full state transfer (SST), which needs a transfer method of its own.
  start_node 1 --wsrep-new-cluster; wait_node 1; make_accounts
  stop_node 1
  for n in 2 3; do
    rm -rf "$dir/node$n/data"; cp -a "$dir/node1/data" "$dir/node$n/data"
    sed -i 's/^safe_to_bootstrap: 1/safe_to_bootstrap: 0/' "$dir/node$n/data/grastate.dat"
  done
  start_node 1 --wsrep-new-cluster; wait_node 1
  for n in 2 3; do start_node $n; wait_node $n; done
  [ "$(status_of 1 wsrep_cluster_size)" = 3 ] || fail "the cluster has not three nodes"
fi
took[start]=$(secs "$t0" "$(now)")

# --- HAProxy -------------------------------------------------------------------------------------
if [ $single = 0 ]; then
  # A node takes sessions only while it is Synced: a node that is joining or catching up answers
  # logins but refuses statements.
  cat >"$dir/node-check.sh" <<EOF
#!/bin/sh
# HAProxy's external check: arguments proxy-address proxy-port server-address server-port.
state=\$(mariadb --no-defaults --connect-timeout=2 -h "\$3" -P "\$4" -uhaproxy -N -B \\
  -e "SHOW STATUS LIKE 'wsrep_local_state'" 2>/dev/null | cut -f2)
[ "\$state" = 4 ]
EOF
  chmod 755 "$dir/node-check.sh"
  cat >"$dir/haproxy.cfg" <<EOF
global
    maxconn 1000
    external-check
    insecure-fork-wanted
    log stdout format raw local0 info

defaults
    mode tcp
    log global
    option tcplog
    timeout connect 3s
    timeout client 8h
    timeout server 8h
    # A session whose node does not take it is sent to the next one.
    retries 3
    option redispatch

listen yesilkart
    bind 127.0.0.1:$proxy_port
    option external-check
    external-check path "/usr/bin:/bin"
    external-check command $dir/node-check.sh
    timeout check 5s
    default-server inter 2s fall 2 rise 2 on-marked-down shutdown-sessions
    # One node takes every session; the others only while it is down.
    server node1 127.0.0.1:$(cport 1) check
    server node2 127.0.0.1:$(cport 2) check backup
    server node3 127.0.0.1:$(cport 3) check backup
EOF
  "$haproxy" -f "$dir/haproxy.cfg" -db >"$dir/haproxy.log" 2>&1 &
  proxy_pid=$!
  echo "$proxy_pid" >>"$dir/pids"
  for i in $(seq 1 300); do
    mariadb --no-defaults -h 127.0.0.1 -P "$proxy_port" -uhaproxy -e 'select 1' >/dev/null 2>&1 && break
    [ "$i" = 300 ] && fail "HAProxy takes no session, see $dir/haproxy.log"
    sleep 0.2
  done
  db_port=$proxy_port
else
  db_port=$(cport 1)
fi

# --- The identity-service simulator and the settings file ------------------------------------------
KPS_SIM_PASSWORD=deneme "$sim" --port 0 --user 34001 --generate "$rows" >"$dir/kps-simulator.log" 2>&1 &
sim_pid=$!
echo "$sim_pid" >>"$dir/pids"
for _ in $(seq 1 100); do grep -q '^kps-simulator: http' "$dir/kps-simulator.log" && break; sleep 0.1; done
kps_url=$(sed -n 's/^kps-simulator: \([^ ]*\).*/\1/p' "$dir/kps-simulator.log" | head -n 1)
[ -n "$kps_url" ] || fail "the simulator did not start, see $dir/kps-simulator.log"
case $kps_url in */service.asmx) ;; *) kps_url="${kps_url%/}/sbkpsws/service.asmx" ;; esac
mkdir -p "$dir/Ayarlar"
ini="$dir/Ayarlar/KTN-WIN32.INI"
printf '[SECURITY]\r\nDB_SERVER=127.0.0.1\r\nDB_PORT=%s\r\nDB_NAME=kestaneyesilkartdata\r\nUSERNAME=yesilkart\r\nPASSWORD=%s\r\nDB_TYPE=mysql-5\r\nKPS_URL=%s\r\nBUSE=34001\r\nBASS=deneme\r\n' \
  "$db_port" "$dbpass" "$kps_url" >"$ini"
chmod 600 "$ini"
export KESTANE_ROOT="$top/templates"
ykrun() { "$yk" --settings "$ini" --user galera "$@"; }

# --- Killing the primary node and bringing it back ------------------------------------------------
kills=0
kill_primary_when() { # SQL count, threshold, log: kills node 1 once the count reaches the threshold
  local count=$1 threshold=$2 what=$3
  for _ in $(seq 1 6000); do
    local c; c=$(sql_node 2 "$count" 2>/dev/null || echo 0)
    [ "${c:-0}" -ge "$threshold" ] && break
    sleep 0.05
  done
  kill -9 "${node_pid[1]}"
  wait "${node_pid[1]}" 2>/dev/null || true
  kills=$((kills + 1))
  echo "galera-cluster: node 1 killed during $what (at $(sql_node 2 "$count") rows)"
}
bring_back_primary() {
  # After a kill the node's position is recovered from its storage, then it asks the cluster
  # for what it missed.
  local d="$dir/node1" pos
  "$mariadbd" --defaults-file="$d/my.cnf" --wsrep-recover --log-error="$d/recover.log" >/dev/null 2>&1 || true
  pos=$(sed -n 's/.*Recovered position: *//p' "$d/recover.log" | tail -n 1)
  [ -n "$pos" ] || fail "node 1: no position recovered, see $d/recover.log"
  local before; before=$(wc -l <"$d/mysqld.log")
  start_node 1 --wsrep-start-position="$pos"
  wait_node 1
  tail -n +"$((before + 1))" "$d/mysqld.log" >"$d/rejoin-$kills.log"
  # A node that catches up receives the missing writes (IST); a full copy (SST) would not say so.
  grep -q "Prepared IST receiver" "$d/rejoin-$kills.log" && grep -q "IST received" "$d/rejoin-$kills.log" ||
    fail "node 1 did not rejoin by IST, see $d/rejoin-$kills.log"
  echo "galera-cluster: node 1 back by IST (position $pos)"
  # HAProxy sends new sessions to it again once its check passes.
  for _ in $(seq 1 100); do
    [ "$(mariadb --no-defaults -h 127.0.0.1 -P "$proxy_port" -uhaproxy -N -B -e 'select @@port')" = "$(cport 1)" ] && return 0
    sleep 0.2
  done
  fail "HAProxy does not send sessions to node 1 again"
}

# --- The register's work --------------------------------------------------------------------------
t=$(now); ykrun db init >"$dir/init.out" 2>&1 || { cat "$dir/init.out"; fail "db init"; }; took[init]=$(secs "$t" "$(now)")

# The list: the simulator's made-up people (200000000 + 37 i with their check digits) and a doctor.
"$py" - "$rows" >"$dir/liste.csv" <<'PY'
import sys
def tckn(first9):
    d = [int(c) for c in f"{first9:09d}"]
    d.append(((sum(d[0:9:2]) * 7 - sum(d[1:8:2])) % 10 + 10) % 10)
    d.append(sum(d) % 10)
    return "".join(map(str, d))
doctors = ["DR. AYŞE KARAAĞAÇ", "DR. MEHMET ÖZTÜRK", "DR. ŞÜKRÜ ÇELİK", "DR. İPEK GÜNEŞ"]
print("TC Kimlik No;Aile Hekimi")
for i in range(int(sys.argv[1])):
    print(f"{tckn(200000000 + 37 * i)};{doctors[i % len(doctors)]}")
PY

import_added=0; import_unknown=0
tally_import() { # output file: the records added (its first line) and those of unknown outcome
  local n u
  n=$(grep -E '^[0-9]+$' "$1" | head -n 1 || true)
  u=$(sed -n 's/^Sonucu bilinmeyen kayıt: \([0-9]*\).*/\1/p' "$1" | head -n 1)
  import_added=$((import_added + ${n:-0})); import_unknown=$((import_unknown + ${u:-0}))
}
t=$(now)
if [ $kill_nodes = 1 ]; then
  ykrun import "$dir/liste.csv" >"$dir/import-1.out" 2>&1 & imp=$!
  kill_primary_when "SELECT COUNT(*) FROM yesil_kart" $((rows / 3)) "the import"
  rc=0; wait $imp || rc=$?
  tally_import "$dir/import-1.out"
  echo "galera-cluster: the import ended with exit status $rc:"; tail -n 6 "$dir/import-1.out" | sed 's/^/    /'
  bring_back_primary
  # What an administrator does after an import that stopped: import the rows not yet there.
  if [ $rc != 0 ]; then
    ykrun import "$dir/liste.csv" --only-new >"$dir/import-2.out" 2>&1 || true
    tally_import "$dir/import-2.out"
    echo "galera-cluster: the import again with --only-new:"; tail -n 4 "$dir/import-2.out" | sed 's/^/    /'
  fi
else
  ykrun import "$dir/liste.csv" >"$dir/import-1.out" 2>&1 || { cat "$dir/import-1.out"; fail "import"; }
  tally_import "$dir/import-1.out"
fi
took[import]=$(secs "$t" "$(now)")
in_db=$(sql_node 1 "SELECT COUNT(*) FROM yesil_kart")
echo "galera-cluster: import: $in_db rows in the register, the tool reported $import_added added"

t=$(now)
lookup_out="$dir/lookup-1.out"
filled_before=$(sql_node 1 "SELECT COUNT(*) FROM yesil_kart WHERE adi_soyadi <> ''")
if [ $kill_nodes = 1 ]; then
  ykrun lookup --all --limit "$lookup_rows" >"$lookup_out" 2>&1 & lk=$!
  kill_primary_when "SELECT COUNT(*) FROM yesil_kart WHERE adi_soyadi <> ''" $((filled_before + lookup_rows / 3)) "the bulk lookup"
  wait $lk || true
  bring_back_primary
  # A lookup that stopped (its query could not be recorded once the session broke) is started
  # again, as a clerk would: the records are asked for and written anew.
  if ! grep -q 'tamamlandı:\|başarıyla tamamlandı' "$lookup_out"; then
    echo "galera-cluster: the bulk lookup stopped:"; tail -n 2 "$lookup_out" | sed 's/^/    /'
    lookup_out="$dir/lookup-2.out"
    ykrun lookup --all --limit "$lookup_rows" >"$lookup_out" 2>&1 || true
  fi
else
  ykrun lookup --all --limit "$lookup_rows" >"$lookup_out" 2>&1 || true
fi
took[lookup]=$(secs "$t" "$(now)")
echo "galera-cluster: bulk lookup:"; grep -E 'Sorgulama|bilinmiyor' "$lookup_out" | head -n 3 | sed 's/^/    /'

t=$(now)
search_rows=$(ykrun search "Adı Soyadı" baslayan AYŞE --limit 100000 | grep -c . || true)
ykrun search "TC Kimlik No" aynen 20000003746 >/dev/null || true
took[search]=$(secs "$t" "$(now)")
t=$(now)
export_out=$(ykrun export "$dir/kayit.xlsx") || fail "export: $export_out"
took[export]=$(secs "$t" "$(now)")
t=$(now)
ykrun report liste --pdf "$dir/liste.pdf" "Adı Soyadı" baslayan AYŞE --limit 1000 >"$dir/report.out" 2>&1 ||
  { cat "$dir/report.out"; fail "print to PDF"; }
[ -s "$dir/liste.pdf" ] || fail "no PDF"
took[print]=$(secs "$t" "$(now)")
t=$(now)
first=$(sql_node 1 "SELECT sbTCKimlikNo FROM yesil_kart WHERE adi_soyadi <> '' ORDER BY id LIMIT 1")
ykrun history "$first" >"$dir/history.out" || fail "history"
took[history]=$(secs "$t" "$(now)")
t=$(now)
year=$(date +%Y)
ykrun stats --from "$year-01-01" --to "$year-12-31" --csv >"$dir/stats.out" || fail "stats"
took[stats]=$(secs "$t" "$(now)")

# --- Checks -----------------------------------------------------------------------------------------
problems=0
check() { if eval "$2"; then echo "  ok: $1"; else echo "  FAILED: $1"; problems=$((problems + 1)); fi; }
echo "galera-cluster: checks"
nodes=(1); [ $single = 0 ] && nodes=(1 2 3)
if [ $single = 0 ]; then
  for n in 1 2 3; do wait_node $n; done
  # Every node has applied everything before the tables are compared.
  sql_node 1 "SET SESSION wsrep_sync_wait=15; SELECT 1" >/dev/null
  sums=()
  for n in 1 2 3; do
    sums+=("$(sql_node $n "SET SESSION wsrep_sync_wait=15; CHECKSUM TABLE yesil_kart, degisiklik_gecmisi, erisim_kayitlari, aktarim_grubu" | cut -f2 | tr '\n' ' ')")
  done
  check "the three nodes hold the same rows, history and access log" '[ "${sums[0]}" = "${sums[1]}" ] && [ "${sums[1]}" = "${sums[2]}" ]'
  check "node 1 was killed $kills times and rejoined by IST each time" '[ $kills = $((kill_nodes * 2)) ]'
fi
check "every listed number is in the register ($in_db of $rows)" '[ "$in_db" = "$rows" ]'
check "no identity number is held twice" '[ "$(sql_node 1 "SELECT COUNT(*) FROM (SELECT sbTCKimlikNo FROM yesil_kart GROUP BY sbTCKimlikNo HAVING COUNT(*) > 1) d")" = 0 ]'
check "no row has two insert history rows" '[ "$(sql_node 1 "SELECT COUNT(*) FROM (SELECT kayit_id FROM degisiklik_gecmisi WHERE islem = '"'"'Ekleme'"'"' GROUP BY kayit_id HAVING COUNT(*) > 1) d")" = 0 ]'
check "every row has its insert history row" '[ "$(sql_node 1 "SELECT COUNT(DISTINCT kayit_id) FROM degisiklik_gecmisi WHERE islem = '"'"'Ekleme'"'"'")" = "$in_db" ]'
check "the records the import reported added are the rows ($import_added added, $import_unknown unknown)" \
  '[ "$import_added" -le "$in_db" ] && [ "$in_db" -le $((import_added + import_unknown)) ]'
filled=$(sql_node 1 "SELECT COUNT(*) FROM yesil_kart WHERE adi_soyadi <> ''")
reported_filled=$(sed -n 's/.*tamamlandı: \([0-9]*\) kayıt dolduruldu.*/\1/p' "$lookup_out" | tail -n 1)
if [ -z "$reported_filled" ] && grep -q 'başarıyla tamamlandı' "$lookup_out"; then reported_filled=$lookup_rows; fi
unknown=$(sed -n 's/.* \([0-9]*\) kaydın kaydedilip kaydedilmediği bilinmiyor.*/\1/p' "$lookup_out" | tail -n 1)
unknown=${unknown:-0}
check "the lookup's filled records agree with the server ($filled filled, reported ${reported_filled:-?} + $unknown unknown)" \
  '[ -n "$reported_filled" ] && [ "$filled" -ge "$reported_filled" ] && [ "$filled" -le $((reported_filled + unknown)) ]'
queries=$(sql_node 1 "SELECT COUNT(DISTINCT sbTCKimlikNo) FROM erisim_kayitlari WHERE islem = 'Sorgu'")
check "every filled record has its query in the access log ($queries numbers queried)" '[ "$queries" -ge "$filled" ]'
exported=$(grep -oE '[0-9]+' <<<"$export_out" | tail -n 1)
check "the export wrote every row ($exported)" '[ "$exported" = "$in_db" ]'
ayse=$(sql_node 1 "SELECT COUNT(*) FROM yesil_kart WHERE adi_soyadi LIKE 'AYŞE%'")
check "the search found what the server holds ($ayse)" '[ "$search_rows" -ge "$ayse" ]'
check "the history names the record" 'grep -q "$first" "$dir/history.out"'

echo "galera-cluster: times (s): start ${took[start]}, init ${took[init]}, import ${took[import]}, lookup ${took[lookup]}, search ${took[search]}, export ${took[export]}, print ${took[print]}, history ${took[history]}, stats ${took[stats]}"
mode="one server"; [ $single = 0 ] && mode="3 nodes + HAProxy"; [ $kill_nodes = 1 ] && mode="$mode, node killed twice"
echo "| $(date +%F) | $mode | $rows | $lookup_rows | ${took[import]} | ${took[lookup]} | ${took[search]} | ${took[export]} | ${took[print]} | ${took[history]} | ${took[stats]} |"
[ $problems = 0 ] || fail "$problems checks"
echo "galera-cluster: every check holds"

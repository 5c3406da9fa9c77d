#!/usr/bin/env bash
# A private MariaDB server in a folder of our own: no system service, loopback only.
#
#   tools/localdb.sh [--dir DIR] start [--port PORT] [--log-bin]
#                                          create the folder on first use, start the server, wait until
#                                          it answers; the port of the first start is kept for good;
#                                          --log-bin: with binary logging, as a replicated server
#   tools/localdb.sh [--dir DIR] stop      stop it and wait until it is gone
#   tools/localdb.sh [--dir DIR] status    "running on 127.0.0.1:PORT" or "stopped" (exit 1)
#   tools/localdb.sh [--dir DIR] port      print the port
#   tools/localdb.sh [--dir DIR] sql       run the mariadb client as root on the server (arguments pass through)
#   tools/localdb.sh [--dir DIR] tls       print the folder of the test certificates
#
# DIR defaults to .localdb in the checkout. Layout: DIR/data (datadir), DIR/mysqld.sock, DIR/port,
# DIR/mysqld.pid, DIR/mysqld.log. Root has an empty password and the server listens on 127.0.0.1
# only; other accounts are made by the callers.
#
# Where openssl is installed the server also offers TLS, with a certificate for "localhost" and
# 127.0.0.1 signed by a test CA made on first use: DIR/tls/ca.pem (the CA to give DB_TLS_CA),
# DIR/tls/server-cert.pem, DIR/tls/server-key.pem, and DIR/tls/other-ca.pem, a CA that signed
# nothing (a connection that trusts only it must be refused). Unencrypted sessions still work.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir="$here/../.localdb"
if [ "${1:-}" = "--dir" ]; then dir=$2; shift 2; fi
cmd=${1:-status}; shift || true
want_port=""
binlog=()
while [ "$cmd" = start ] && [ $# -gt 0 ]; do
  case "$1" in
    --port) want_port=$2; shift 2 ;;
    --log-bin) binlog=(--log-bin=binlog --server-id=1); shift ;;
    *) echo "localdb: unknown option $1" >&2; exit 2 ;;
  esac
done
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
data="$dir/data"; sock="$dir/mysqld.sock"; pidf="$dir/mysqld.pid"; log="$dir/mysqld.log"; portf="$dir/port"
me=$(id -un)

find_bin() { for b in "$@"; do command -v "$b" >/dev/null 2>&1 && { command -v "$b"; return; }; [ -x "/usr/sbin/$b" ] && { echo "/usr/sbin/$b"; return; }; done; echo "localdb: none of $* found; run tools/install-deps.sh" >&2; exit 1; }

# A server that has ended but was not reaped (a zombie: its parent, e.g. a container's first
# process, does not wait for orphans) still answers kill -0; it counts as ended.
alive() { kill -0 "$1" 2>/dev/null && ! grep -q '^[0-9]* (.*) Z' "/proc/$1/stat" 2>/dev/null; }
running() { [ -f "$pidf" ] && alive "$(cat "$pidf")"; }

answers() {
  local client; client=$(find_bin mariadb mysql)
  "$client" --no-defaults --socket="$sock" -uroot -e 'select 1' >/dev/null 2>&1
}

port_free() {
  python3 - "$1" <<'PY'
import socket, sys
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
try:
    s.bind(("127.0.0.1", int(sys.argv[1])))
except OSError:
    sys.exit(1)
PY
}

free_port() {
  python3 - <<'PY'
import socket
s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()
PY
}

make_tls() {
  local t="$dir/tls"
  [ -f "$t/server-cert.pem" ] && [ -f "$t/other-ca.pem" ] && return 0
  command -v openssl >/dev/null 2>&1 || return 1
  rm -rf "$t"; mkdir -p "$t"
  (
    cd "$t"
    openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -keyout ca-key.pem -out ca.pem \
      -subj "/CN=KestaneYesilKart Test CA" -addext "basicConstraints=critical,CA:TRUE" \
      -addext "keyUsage=critical,keyCertSign,cRLSign"
    openssl req -newkey rsa:2048 -nodes -keyout server-key.pem -out server.csr -subj "/CN=localhost"
    printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n' >server.ext
    openssl x509 -req -in server.csr -CA ca.pem -CAkey ca-key.pem -CAcreateserial -days 3650 \
      -extfile server.ext -out server-cert.pem
    openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -keyout other-ca-key.pem -out other-ca.pem \
      -subj "/CN=KestaneYesilKart Other CA" -addext "basicConstraints=critical,CA:TRUE" \
      -addext "keyUsage=critical,keyCertSign,cRLSign"
    rm -f server.csr server.ext
    chmod 600 ./*-key.pem
  ) >"$dir/tls.log" 2>&1 || { echo "localdb: making the test certificates failed, see $dir/tls.log" >&2; rm -rf "$t"; return 1; }
}

start() {
  if running && answers; then return 0; fi
  local tls=()
  if make_tls; then
    tls=(--ssl-ca="$dir/tls/ca.pem" --ssl-cert="$dir/tls/server-cert.pem" --ssl-key="$dir/tls/server-key.pem")
  fi
  # A temporary folder of its own: two servers set up at once (the test fixtures) must not meet
  # in /tmp.
  mkdir -p "$dir/tmp"
  if [ ! -d "$data/mysql" ]; then
    rm -rf "$data"; mkdir -p "$data"
    "$(find_bin mariadb-install-db mysql_install_db)" --no-defaults --user="$me" --datadir="$data" --tmpdir="$dir/tmp" \
      --auth-root-authentication-method=normal --skip-test-db --lower-case-table-names=1 >"$dir/install.log" 2>&1 ||
      { echo "localdb: mariadb-install-db failed, see $dir/install.log" >&2; exit 1; }
  fi
  # The server keeps the port of its first start for good, so that settings files written for
  # it stay right across every stop and start (the backup utility stops and starts the server).
  # A first start may be given the port (--port PORT after start, e.g. from a settings file).
  local port=""
  [ -f "$portf" ] && port=$(cat "$portf")
  [ -n "$port" ] || port=${want_port:-}
  [ -n "$port" ] || port=$(free_port)
  echo "$port" >"$portf"
  # Sessions of the previous run may linger on the port (TIME_WAIT), which the server may reuse;
  # only a listener of another program is in the way. Wait a little for it, never move.
  for _ in $(seq 1 100); do
    port_free "$port" && break
    sleep 0.1
  done
  if ! port_free "$port"; then
    echo "localdb: port $port (in $portf) is taken by another program; free it or remove $portf" >&2
    exit 1
  fi
  rm -f "$sock" "$pidf"
  "$(find_bin mariadbd mysqld)" --no-defaults --user="$me" --datadir="$data" --socket="$sock" \
    --pid-file="$pidf" --tmpdir="$dir/tmp" --port="$port" --bind-address=127.0.0.1 --skip-name-resolve --lower-case-table-names=1 \
    --innodb-buffer-pool-size=256M --innodb-log-file-size=64M --innodb-flush-log-at-trx-commit=2 \
    --max-connections=500 --max-allowed-packet=64M --character-set-server=latin5 \
    --collation-server=latin5_turkish_ci "${tls[@]}" "${binlog[@]}" --log-error="$log" >/dev/null 2>&1 &
  for _ in $(seq 1 600); do
    if answers; then
      # root over TCP as well, for the programs and tests that connect to 127.0.0.1
      "$(find_bin mariadb mysql)" --no-defaults --socket="$sock" -uroot -e \
        "CREATE USER IF NOT EXISTS 'root'@'127.0.0.1' IDENTIFIED BY ''; GRANT ALL ON *.* TO 'root'@'127.0.0.1' WITH GRANT OPTION;" 
      echo "localdb: running on 127.0.0.1:$port ($dir)"; return 0
    fi
    sleep 0.1
  done
  echo "localdb: server did not answer within 60 s, see $log" >&2; exit 1
}

stop() {
  if ! [ -f "$pidf" ]; then return 0; fi
  local pid; pid=$(cat "$pidf")
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 600); do alive "$pid" || break; sleep 0.1; done
  alive "$pid" && kill -9 "$pid" 2>/dev/null || true
  rm -f "$pidf"
}

case $cmd in
  start) start ;;
  stop) stop; echo "localdb: stopped" ;;
  status) if running && answers; then echo "running on 127.0.0.1:$(cat "$portf")"; else echo stopped; exit 1; fi ;;
  port) cat "$portf" ;;
  tls) echo "$dir/tls" ;;
  sql) exec "$(find_bin mariadb mysql)" --no-defaults --socket="$sock" -uroot "$@" ;;
  *) echo "usage: localdb.sh [--dir DIR] start|stop|status|port|sql|tls" >&2; exit 2 ;;
esac

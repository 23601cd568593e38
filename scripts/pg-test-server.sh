#!/usr/bin/env bash
# Starts or stops the PostgreSQL server of a test run: a cluster in a temporary folder, listening on
# 127.0.0.1 at a free port, with a password for the user "kivora".
#
#   pg-test-server.sh start STATE   writes STATE/server (the URL without the database),
#                                   STATE/pgpass (the password file) and STATE/data (the cluster);
#                                   when no server can start, STATE/skip says why and it exits 0,
#                                   so the tests that need the server skip instead of failing
#   pg-test-server.sh stop STATE    stops that server and removes its folder
#
# initdb and pg_ctl refuse to run as root: as root the server runs as the user "nobody".
set -uo pipefail

action="${1:-}"
state="${2:-}"
if [ -z "$action" ] || [ -z "$state" ]; then
  echo "usage: $0 start|stop STATE_DIR" >&2
  exit 2
fi

as_server_user() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u nobody -- "$@"
  else
    "$@"
  fi
}

pg_bin() {
  local dir
  for dir in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
    if [ -x "$dir/initdb" ] && [ -x "$dir/pg_ctl" ]; then
      echo "$dir"
      return 0
    fi
  done
  return 1
}

stop_server() {
  [ -f "$state/data" ] || return 0
  local data bin
  data="$(cat "$state/data")"
  bin="$(pg_bin)"
  if [ -n "$bin" ] && [ -d "$data/cluster" ]; then
    as_server_user "$bin/pg_ctl" -D "$data/cluster" -m immediate -w stop >/dev/null 2>&1
  fi
  case "$data" in
    /tmp/kivora-pg.*) rm -rf "$data" ;;
  esac
  rm -f "$state/data" "$state/server" "$state/pgpass"
}

skip() {
  echo "$1" >"$state/skip"
  echo "PostgreSQL tests skip: $1"
  exit 0
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

start_server() {
  mkdir -p "$state"
  stop_server
  rm -f "$state/skip"
  local bin data password port started=""
  bin="$(pg_bin)" || skip "PostgreSQL is not installed (no initdb under /usr/lib/postgresql)"
  data="$(mktemp -d /tmp/kivora-pg.XXXXXX)" || skip "no temporary folder for the server"
  echo "$data" >"$state/data"
  [ "$(id -u)" -eq 0 ] && chown nobody "$data"
  chmod 700 "$data"
  password="$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')"
  (umask 077 && printf '%s\n' "$password" >"$data/pwfile")
  [ "$(id -u)" -eq 0 ] && chown nobody "$data/pwfile"
  if ! as_server_user "$bin/initdb" -D "$data/cluster" -U kivora -E UTF8 --locale=C \
      --auth-local=trust --auth-host=scram-sha-256 --pwfile="$data/pwfile" >"$data/initdb.log" 2>&1; then
    skip "initdb failed: $(tail -n 1 "$data/initdb.log")"
  fi
  rm -f "$data/pwfile"
  # A port found free can be taken by someone else before the server binds it: try a few.
  for _ in 1 2 3 4 5; do
    port="$(free_port)" || skip "python3 is needed to find a free port"
    if as_server_user "$bin/pg_ctl" -D "$data/cluster" -l "$data/server.log" -w -t 60 \
        -o "-c listen_addresses=127.0.0.1 -p $port -c unix_socket_directories=$data -c fsync=off -c max_connections=200" \
        start >/dev/null 2>&1; then
      started=1
      break
    fi
  done
  [ -n "$started" ] || skip "the server did not start: $(tail -n 1 "$data/server.log" 2>/dev/null)"
  echo "postgresql://kivora@127.0.0.1:$port" >"$state/server"
  (umask 077 && printf '127.0.0.1:%s:*:kivora:%s\n' "$port" "$password" >"$state/pgpass")
  echo "PostgreSQL test server on 127.0.0.1:$port"
}

case "$action" in
  start) start_server ;;
  stop) stop_server ;;
  *)
    echo "usage: $0 start|stop STATE_DIR" >&2
    exit 2
    ;;
esac

# Throwaway PostgreSQL 15 server for the tests. Source this file, then call
# pg_throwaway_start; it exports MVSALE_PG_HOST, MVSALE_PG_PORT, MVSALE_PG_USER,
# MVSALE_PG_BIN and MVSALE_PG_DIR and registers pg_throwaway_stop to run on
# exit, failure or interrupt.
#
# A test that must see the server go away and come back (a restart while the
# program runs) stops and starts the same server, same data and port, from its
# own process:
#   bash -c 'source "$MVSALE_SOURCE_DIR/scripts/pgserver.sh" && pg_throwaway_pause'
#   bash -c 'source "$MVSALE_SOURCE_DIR/scripts/pgserver.sh" && pg_throwaway_resume'
# Such a test must run alone (ctest RUN_SERIAL): every other test loses the
# server meanwhile.

pg_bin_dir() {
  local d
  for d in /usr/lib/postgresql/15/bin /usr/lib/postgresql/*/bin; do
    if [ -x "$d/initdb" ]; then echo "$d"; return 0; fi
  done
  return 1
}

pg_free_port() {
  local port
  for _ in $(seq 1 200); do
    port=$((20000 + RANDOM % 20000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  return 1
}

pg_as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

# The server's options; the port and socket folder come from the environment so
# that pg_throwaway_resume, in another process, starts the server as it was.
pg_server_options() {
  echo "-p $MVSALE_PG_PORT -k $MVSALE_PG_DIR -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200"
}

pg_throwaway_running() {
  [ -n "${MVSALE_PG_DIR:-}" ] && [ -d "$MVSALE_PG_DIR/data" ] && [ -n "${MVSALE_PG_BIN:-}" ] \
    || { echo "no throwaway PostgreSQL server (run pg_throwaway_start first)" >&2; return 1; }
}

# Stops the server and keeps its data. "fast" (the default) ends the sessions
# as a normal shutdown does; "immediate" drops them as a crash would. This
# server confirms commits before they reach its log file (for speed), which a
# crash would lose; a real server does not, so the log is written out first.
pg_throwaway_pause() {
  pg_throwaway_running || return 1
  local mode=${1:-fast}
  if [ "$mode" = immediate ]; then
    "$MVSALE_PG_BIN/psql" -h 127.0.0.1 -p "$MVSALE_PG_PORT" -U postgres -d postgres -Atqc CHECKPOINT >/dev/null || return 1
  fi
  pg_as_owner "$MVSALE_PG_BIN/pg_ctl" -D "$MVSALE_PG_DIR/data" -m "$mode" -w -t 60 stop >/dev/null
}

# Starts the paused server again on the same port.
pg_throwaway_resume() {
  pg_throwaway_running || return 1
  pg_as_owner "$MVSALE_PG_BIN/pg_ctl" -D "$MVSALE_PG_DIR/data" -l "$MVSALE_PG_DIR/server.log" -w -t 60 \
    -o "$(pg_server_options)" start >/dev/null || { tail -n 20 "$MVSALE_PG_DIR/server.log" >&2; return 1; }
}

pg_throwaway_stop() {
  if [ -n "${MVSALE_PG_DIR:-}" ] && [ -d "$MVSALE_PG_DIR" ]; then
    pg_as_owner "$MVSALE_PG_BIN/pg_ctl" -D "$MVSALE_PG_DIR/data" -m immediate stop >/dev/null 2>&1 || true
    rm -rf "$MVSALE_PG_DIR"
  fi
  MVSALE_PG_DIR=
}

pg_throwaway_start() {
  MVSALE_PG_BIN=$(pg_bin_dir) || { echo "PostgreSQL server binaries not found" >&2; return 1; }
  MVSALE_PG_DIR=$(mktemp -d /tmp/mvsale-pg.XXXXXX)
  trap pg_throwaway_stop EXIT
  trap 'pg_throwaway_stop; exit 130' INT TERM
  chmod 755 "$MVSALE_PG_DIR"
  if [ "$(id -u)" -eq 0 ]; then chown postgres:postgres "$MVSALE_PG_DIR"; fi
  export MVSALE_PG_BIN MVSALE_PG_DIR
  local port
  port=$(pg_free_port) || { echo "no free port for PostgreSQL" >&2; return 1; }
  MVSALE_PG_PORT=$port
  pg_as_owner "$MVSALE_PG_BIN/initdb" -D "$MVSALE_PG_DIR/data" -U postgres -A trust \
    --encoding=UTF8 --no-locale >"$MVSALE_PG_DIR/initdb.log" 2>&1 \
    || { cat "$MVSALE_PG_DIR/initdb.log" >&2; return 1; }
  pg_as_owner "$MVSALE_PG_BIN/pg_ctl" -D "$MVSALE_PG_DIR/data" -l "$MVSALE_PG_DIR/server.log" -w -t 60 \
    -o "$(pg_server_options)" start >/dev/null || { cat "$MVSALE_PG_DIR/server.log" >&2; return 1; }
  export MVSALE_PG_HOST=127.0.0.1 MVSALE_PG_PORT=$port MVSALE_PG_USER=postgres
  echo "PostgreSQL test server on 127.0.0.1:$port"
}

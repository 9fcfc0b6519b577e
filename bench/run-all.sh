#!/usr/bin/env bash
# Runs every benchmark program on one large account set and prints what they
# measure. Lines of the form
#   ratio <measure> <project ms> <raw ms> <ratio> goal <goal>
#   rate <measure> <per second> goal <goal>
#   time <measure> <ms> goal <ms>
# state a measure against its goal (raw: the same work done by the sqlite3 C
# library, libpq or libxlsxwriter alone in the same run; medians over repeated
# runs); the summary at the end repeats them, each after the edition it was
# measured on (sqlite or pg), and marks those over their goal.
#
#   bench/run-all.sh HOME [--server]
#   bench/run-all.sh --summary OUTPUT   (the summary of a saved run's output)
#
# HOME is a program folder: laid down when missing, and its account set filled
# with 200,000 demonstration notes when it has none (a few minutes, once).
# --server: the network edition as well: a PostgreSQL server whose data is
# kept in HOME/pgserver (made once, started for the run and stopped after);
# each benchmark fills its own database on it the first time.
# The programs are built in build/test (the build ./test uses).
set -euo pipefail
cd "$(dirname "$0")/.."

# The summary of a run's output: the lines that state a goal, each marked
# "ok" or "OVER" and tagged with the edition of the program line above it.
summarise() {
  awk '
    $1 == "==" { edition = ($0 ~ / --server /) ? "pg    " : "sqlite"; next }
    $1 == "ratio" && NF >= 7 { over = ($5 + 0 > $7 + 0) }
    $1 == "rate" && NF >= 5 { over = ($3 + 0 < $5 + 0) }
    $1 == "time" && NF >= 5 { over = ($3 + 0 > $5 + 0) }
    ($1 == "ratio" && NF >= 7) || (($1 == "rate" || $1 == "time") && NF >= 5) {
      print (over ? "OVER " : "ok   ") (edition == "" ? "sqlite" : edition) " " $0
    }
  ' "$1"
}
if [ "${1:-}" = --summary ] && [ $# -eq 2 ]; then
  summarise "$2"
  exit 0
fi

if [ $# -lt 1 ] || [ "${1:-}" = --help ] || [ "${1:-}" = --summary ]; then
  sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
home=$(realpath -m "$1")
shift
server=no
case "${1:-}" in
  --server) server=yes ;;
  "") ;;
  *) echo "unknown argument: $1" >&2; exit 2 ;;
esac

scripts/deps.sh test
build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
benches=(mvsale mvsale-bench mvsale-registerbench mvsale-reportbench mvsale-masterbench mvsale-exportbench
  mvsale-printbench notebench mvsale-imcodesearchbench)
cmake --build "$build" --target "${benches[@]}"

mvsale=$build/src/app/mvsale
if [ ! -f "$home/data/默认账套.db" ]; then
  "$mvsale" --home "$home" --setup
fi
if [ "$(sqlite3 "$home/data/默认账套.db" 'SELECT COUNT(*) FROM SXCH')" -eq 0 ]; then
  "$mvsale" --home "$home" --seed-demo 200000
fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT
run() {
  echo "== $*" | tee -a "$log"
  "$@" 2>&1 | tee -a "$log"
}

export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
run "$build/bench/mvsale-bench" --home "$home"
run "$build/bench/mvsale-registerbench" --home "$home"
run "$build/bench/mvsale-reportbench" --home "$home"
run "$build/bench/mvsale-printbench" --home "$home"
run "$build/bench/notebench" --home "$home"
# The goods list on a goods table of its own size, and the export and quick
# codes on generated rows: temporary folders, the large set left as it is.
run "$build/bench/mvsale-masterbench"
run "$build/bench/mvsale-exportbench"
run "$build/bench/mvsale-imcodesearchbench"

if [ "$server" = yes ]; then
  # shellcheck source=scripts/pgserver.sh
  source scripts/pgserver.sh
  MVSALE_PG_BIN=$(pg_bin_dir) || { echo "PostgreSQL server binaries not found" >&2; exit 1; }
  MVSALE_PG_DIR=$home/pgserver
  MVSALE_PG_PORT=$(pg_free_port)
  export MVSALE_PG_BIN MVSALE_PG_DIR MVSALE_PG_PORT
  if [ ! -d "$MVSALE_PG_DIR/data" ]; then
    mkdir -p "$MVSALE_PG_DIR"
    chmod 755 "$MVSALE_PG_DIR"
    if [ "$(id -u)" -eq 0 ]; then chown postgres:postgres "$MVSALE_PG_DIR"; fi
    pg_as_owner "$MVSALE_PG_BIN/initdb" -D "$MVSALE_PG_DIR/data" -U postgres -A trust --encoding=UTF8 \
      --no-locale >"$MVSALE_PG_DIR/initdb.log"
  fi
  pg_throwaway_resume
  trap 'pg_throwaway_pause; rm -f "$log"' EXIT
  addr=127.0.0.1:$MVSALE_PG_PORT
  run "$build/bench/mvsale-registerbench" --home "$home" --server "$addr"
  run "$build/bench/mvsale-reportbench" --home "$home" --server "$addr"
fi

echo
echo "== summary"
summarise "$log"

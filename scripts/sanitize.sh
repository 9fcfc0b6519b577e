#!/usr/bin/env bash
# The sanitizer pass (./test --sanitize; CI runs it after the normal suite):
# builds the tests labelled "sanitize" (listed in cmake/MvsaleTests.cmake) and
# the workbook fuzz driver with AddressSanitizer and UBSan in build/asan, runs
# those tests on both editions (on the PostgreSQL server of ./test, or on one
# started here when there is none), then a time-boxed mutation run of the
# workbook readers and the import: MVSALE_FUZZ_SECONDS (default 90), seed
# MVSALE_FUZZ_SEED (default 13). Any sanitizer report fails the pass; an input
# at fault is kept in build/asan/fuzz-crashes/. Arguments go to ctest (e.g.
# -R printing).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/asan
# -O1: the speed of the instrumented tests at much less compile time than -O2;
# -g1: line numbers in the reports without full debug information to link.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" \
  -DMVSALE_SANITIZE=ON -DMVSALE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target mvsale-sanitizer-pass

# halt_on_error: the first report ends the test, which then fails (UBSan also
# halts because the code is built with -fno-sanitize-recover=undefined).
# Leaks are checked at exit too, without suppressions: Qt, fontconfig, SQLite
# and libpq are not instrumented, but what they keep for the life of the
# process stays reachable from their globals, so LeakSanitizer reports none of
# it; what it reports is memory of ours that nothing owns. Should a system
# library ever show up, name it in a suppression file (LSAN_OPTIONS=
# suppressions=...) rather than turning leak detection off.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:-}"

if [ -z "${MVSALE_PG_HOST:-}" ]; then
  # shellcheck source=scripts/pgserver.sh
  source scripts/pgserver.sh
  if ! pg_throwaway_start; then
    echo "PostgreSQL test server could not be started" >&2
    exit 1
  fi
fi
ctest --test-dir "$build" -L sanitize --output-on-failure -j "$(nproc)" "$@"

"$build/tests/fuzz/mvsale-workbookfuzz" --seconds "${MVSALE_FUZZ_SECONDS:-90}" --seed "${MVSALE_FUZZ_SEED:-13}" \
  --crashes "$build/fuzz-crashes" tests/masterdata/data tests/masterdata/data/hostile tests/masterdata/data/cases

#!/usr/bin/env bash
# Builds quendra-convert and the benchmark's helpers in build-bench, then
# measures quendra-convert against the floors (held files, per record,
# parsing) and the Python port, parsing alone and the folder lock's cost
# (two Google Benchmarks), and --replace of the 10 MiB source over the
# region files of the 100 MiB one (replace.py), and prints the tables (the
# tests are not built here). Arguments go to bench.py (for example
# --sizes 10,100, --runs 3, --no-replace or --no-hostile); sources are
# cached in build-bench/bench-data.
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${QUENDRA_BENCH_BUILD:-$repo/build-bench}

mkdir -p "$build"
log="$build/bench-build.log"
if ! { cmake -S "$repo" -B "$build" -DQUENDRA_GUI=OFF -DQUENDRA_TESTS=OFF -DCMAKE_BUILD_TYPE=Release &&
       cmake --build "$build" -j2 --target quendra-convert conversion_gen_source \
         conversion_parse_floor conversion_io_floor conversion_measure conversion_parse_bench \
         conversion_folder_lock_bench; } >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "run.sh: the build failed; the whole log is in $log" >&2
  exit 1
fi

exec python3 "$repo/bench/conversion/bench.py" \
  --convert "$build/bin/quendra-convert" \
  --parse-floor "$build/bin/conversion_parse_floor" \
  --io-floor "$build/bin/conversion_io_floor" \
  --parse-bench "$build/bin/conversion_parse_bench" \
  --lock-bench "$build/bin/conversion_folder_lock_bench" \
  --gen "$build/bin/conversion_gen_source" \
  --measure "$build/bin/conversion_measure" \
  --data "$build/bench-data" \
  "$@"

#!/usr/bin/env bash
# Converts SOURCE three times with quendra-convert and three times through
# the window (offscreen), keeps the best time of each, and prints them with
# their ratio. The goal: the window takes at most 1.3 times as long.
#
# Usage: bench/qt_window/run.sh SOURCE
# The programs are built in build-bench-window (QUENDRA_BENCH_BUILD to change).
set -euo pipefail

if [ $# -ne 1 ] || [ ! -s "$1" ]; then
  echo "usage: $0 SOURCE   (a [vell] source of at least one byte)" >&2
  exit 2
fi
source_file=$(realpath "$1")
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${QUENDRA_BENCH_BUILD:-$repo/build-bench-window}
runs=3

mkdir -p "$build"
log="$build/bench-build.log"
if ! { cmake -S "$repo" -B "$build" -DQUENDRA_GUI=ON -DQUENDRA_TESTS=OFF -DCMAKE_BUILD_TYPE=Release &&
       cmake --build "$build" -j2 --target quendra-convert window_bench; } >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "run.sh: the build failed; the whole log is in $log" >&2
  exit 1
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

now() { date +%s.%N; }

# One run of quendra-convert: wall seconds, region files emptied first.
convert_once() {
  rm -f "$out"/*.dat
  local start end
  start=$(now)
  "$build/bin/quendra-convert" -o "$out" "$source_file" >/dev/null
  end=$(now)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }' 
}

# One run through the window: the seconds from the press of Convert to the
# run's ending.
window_once() {
  rm -f "$out"/*.dat
  # Qt's own notes on stderr go to the log; a failure shows them.
  if ! QT_QPA_PLATFORM=offscreen "$build/bin/window_bench" "$source_file" "$out" 2>>"$log" >"$out/seconds"; then
    tail -n 5 "$log" >&2
    exit 1
  fi
  awk '{print $1}' "$out/seconds"
}

best() { sort -g | head -n 1; }

convert_best=$(for _ in $(seq $runs); do convert_once; done | best)
convert_size=$(cat "$out"/*.dat | wc -c)
window_best=$(for _ in $(seq $runs); do window_once; done | best)
window_size=$(cat "$out"/*.dat | wc -c)
if [ "$convert_size" != "$window_size" ]; then
  echo "run.sh: the two wrote different amounts: $convert_size and $window_size bytes" >&2
  exit 1
fi

ratio=$(awk -v w="$window_best" -v c="$convert_best" 'BEGIN { printf "%.2f", w / c }')
source_mib=$(awk -v s="$(stat -c %s "$source_file")" 'BEGIN { printf "%.1f", s / 1048576 }')
printf '%-28s | %9s | %12s\n' "best of $runs" "source MiB" "seconds"
printf '%-28s | %9s | %12.3f\n' "quendra-convert" "$source_mib" "$convert_best"
printf '%-28s | %9s | %12.3f\n' "window (offscreen)" "$source_mib" "$window_best"
printf '%-28s | %9s | %11sx (goal <= 1.30x)\n' "window / quendra-convert" "" "$ratio"
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.3) }' 

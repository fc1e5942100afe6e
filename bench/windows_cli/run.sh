#!/usr/bin/env bash
# quendra-convert.exe under Wine against two I/O floors built as Windows
# programs and run under Wine too, on the same generated source (100 MiB by
# default). Both floors read the source once and write every record of a
# real conversion, parsing nothing: the held-files floor opens each region
# file once with CreateFileW (FILE_APPEND_DATA), writes each record with
# one WriteFile and closes the files with CloseHandle at the end, as
# quendra-convert does; the per-record floor does CreateFileW, WriteFile and
# CloseHandle for every record. Wine's cost of opening a file differs widely
# between machines, so only the ratios to the floors measured in the same
# run count. The Linux programs run beside them for reference. With
# --before EXE, an older quendra-convert.exe takes its turn in the same run,
# so that before and after are compared under the same conditions.
# Every program runs --runs times, the programs taking turns; wall time:
# the best, the median and the slowest run.
# Goal: quendra-convert.exe within 1.15x the per-record floor (the ratio to
# the held-files floor is shown beside it).
#
#   bench/windows_cli/run.sh [--mib N] [--runs N] [--before EXE]
#
# Builds what it needs in build-bench/ (Linux) and build-windows/; the
# source and the floors' record plan are shared with bench/conversion/run.sh
# in build-bench/bench-data.
set -euo pipefail

usage="usage: bench/windows_cli/run.sh [--mib N] [--runs N] [--before EXE]"
mib=100
runs=5
before=
while [ $# -gt 0 ]; do
  case "$1" in
    --mib) mib=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --before)
      [ -f "${2:-}" ] || { echo "run.sh: --before needs an existing quendra-convert.exe" >&2; exit 2; }
      before=$(realpath "$2"); shift 2 ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
cd "$(dirname "$0")/../.."

linux_build=build-bench
windows_build=build-windows
data=build-bench/bench-data
work="$windows_build/bench"
mkdir -p "$work" "$data"

# Runs a build step with its output in a log, shown when it fails.
build_step() {
  local log="$work/build.log"
  if ! "$@" >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "run.sh: the build failed: $*; the whole log is in $log" >&2
    exit 1
  fi
}
build_step cmake -S . -B "$linux_build" -DQUENDRA_GUI=OFF -DQUENDRA_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
build_step cmake --build "$linux_build" -j2 --target quendra-convert conversion_gen_source \
  conversion_parse_floor conversion_io_floor conversion_measure
build_step cmake --preset windows -B "$windows_build"
build_step cmake --build "$windows_build" -j2 --target quendra-convert
# The floors as a Windows program, its files opened in binary mode.
build_step x86_64-w64-mingw32-gcc-posix -O2 -std=c11 -static -o "$work/io_floor.exe" bench/conversion/io_floor.c \
  bench/windows_cli/binary_mode.c

source="$data/source-${mib}MiB.inf"
plan="$data/source-${mib}MiB.plan"
[ -f "$source" ] || "$linux_build/bin/conversion_gen_source" "$mib" "$source" >/dev/null
if [ ! -f "$plan" ]; then
  rm -rf "$work/out" && mkdir "$work/out"
  "$linux_build/bin/conversion_parse_floor" -o "$work/out" --plan "$plan" "$source" >/dev/null
fi

export WINEPREFIX="$PWD/$windows_build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
[ -f "$WINEPREFIX/system.reg" ] || { wineboot -i >/dev/null 2>&1; wineserver -w; }
wineserver -p  # one server for every run, so no run pays for its start
trap 'wineserver -k 2>/dev/null || true' EXIT

# The programs, in the order they take their turns.
names=(wine_convert)
[ -z "$before" ] || names+=(wine_before)
names+=(wine_held_floor wine_floor linux_convert linux_held_floor linux_floor)

# Sets cmd to what program $1 runs to convert into the folder $2.
command_of() {
  local out=$2
  case "$1" in
    wine_convert) cmd=(wine "$windows_build/bin/quendra-convert.exe" -o "$out" "$source") ;;
    wine_before) cmd=(wine "$before" -o "$out" "$source") ;;
    wine_held_floor) cmd=(wine "$work/io_floor.exe" --held -o "$out" "$plan" "$source") ;;
    wine_floor) cmd=(wine "$work/io_floor.exe" -o "$out" "$plan" "$source") ;;
    linux_convert) cmd=("$linux_build/bin/quendra-convert" -o "$out" "$source") ;;
    linux_held_floor) cmd=("$linux_build/bin/conversion_io_floor" --held -o "$out" "$plan" "$source") ;;
    linux_floor) cmd=("$linux_build/bin/conversion_io_floor" -o "$out" "$plan" "$source") ;;
  esac
  [ "${cmd[0]}" != wine ] || cmd[0]=$(command -v wine)  # the launcher runs a path
}

# Wall seconds of one run of program $1 into a fresh folder, through the
# benchmark's launcher (which also gives the exit status).
seconds_of() {
  local name=$1 cmd report
  rm -rf "$work/out" && mkdir "$work/out"
  command_of "$name" "$work/out"
  sync  # earlier runs' dirty pages are not this run's cost
  read -r -a report < <("$linux_build/bin/conversion_measure" "$work/$name.log" "${cmd[@]}")
  if [ "${report[4]:-}" != 0 ]; then
    echo "run.sh: $name exited with ${report[4]:-no status}: ${cmd[*]}" >&2
    cat "$work/$name.log" >&2
    exit 1
  fi
  echo "${report[0]}"
}

# The programs take turns, run after run, so that a slow stretch of the
# machine falls on all of them.
times="$work/times"
: >"$times"
for _ in $(seq "$runs"); do
  for name in "${names[@]}"; do
    took=$(seconds_of "$name")
    echo "$name $took" >>"$times"
  done
done

python3 - "$times" "$source" "$runs" "$before" <<'EOF_REPORT'
import os, statistics, sys
times_path, source, runs, before = sys.argv[1:]
times = {}
for line in open(times_path):
    name, seconds = line.split()
    times.setdefault(name, []).append(float(seconds))
best = {name: min(walls) for name, walls in times.items()}
rows = [
    ("wine_convert", "Windows (Wine): quendra-convert.exe", "wine"),
    ("wine_before", "Windows (Wine): --before exe", "wine"),
    ("wine_held_floor", "Windows (Wine): held-files floor", "wine"),
    ("wine_floor", "Windows (Wine): per-record floor", "wine"),
    ("linux_convert", "Linux (reference): quendra-convert", "linux"),
    ("linux_held_floor", "Linux (reference): held-files floor", "linux"),
    ("linux_floor", "Linux (reference): per-record floor", "linux"),
]
print(f"source: {source} ({os.path.getsize(source) / 2**20:.0f} MiB), {runs} runs taken in turns, wall seconds")
if before:
    print(f"--before exe: {before}")
print(f"{'program':36s} | best s | median s | max s  | /held floor | /per-record floor")
print(f"{'-' * 36}-|--------|----------|--------|-------------|------------------")
for name, label, system in rows:
    if name not in times:
        continue
    walls = times[name]
    print(f"{label:36s} | {min(walls):6.3f} | {statistics.median(walls):8.3f} | {max(walls):6.3f} | "
          f"{min(walls) / best[system + '_held_floor']:11.2f} | {min(walls) / best[system + '_floor']:17.2f}")
goal = 1.15
over_floor = best["wine_convert"] / best["wine_floor"]
print(f"{'PASS' if over_floor <= goal else 'FAIL'} quendra-convert.exe under Wine within {goal}x the Windows "
      f"per-record floor ({over_floor:.2f}x)")
print(f"--   quendra-convert.exe under Wine takes {best['wine_convert'] / best['wine_held_floor']:.2f}x the Windows "
      "held-files floor")
if before:
    ratio = best["wine_convert"] / best["wine_before"]
    medians = statistics.median(times["wine_convert"]) / statistics.median(times["wine_before"])
    print(f"--   quendra-convert.exe takes {ratio:.2f}x the time of the --before exe (best against best; "
          f"median against median {medians:.2f}x)")
EOF_REPORT

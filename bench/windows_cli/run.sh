#!/usr/bin/env bash
# quendra-convert.exe under Wine against the I/O floor built as a Windows
# program and run under Wine too, on the same generated source (100 MiB by
# default): the floor reads the source once and appends every record of a
# real conversion with CreateFileW (FILE_APPEND_DATA), one WriteFile and
# CloseHandle, parsing nothing. Wine's cost of opening a file differs
# widely between machines, so only the ratio to the floor measured in the
# same run counts. The Linux programs run beside it for reference.
# Goal: quendra-convert.exe within 1.15x the Windows floor.
#
#   bench/windows_cli/run.sh [--mib N] [--runs N]
#
# Builds what it needs in build-bench/ (Linux) and build-windows/; the
# source and the floor's record plan are shared with bench/conversion/run.sh
# in build-bench/bench-data.
set -euo pipefail
cd "$(dirname "$0")/../.."

mib=100
runs=5
while [ $# -gt 0 ]; do
  case "$1" in
    --mib) mib=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "usage: bench/windows_cli/run.sh [--mib N] [--runs N]" >&2; exit 2 ;;
  esac
done

linux_build=build-bench
windows_build=build-windows
data=build-bench/bench-data
work="$windows_build/bench"
mkdir -p "$work" "$data"

cmake -S . -B "$linux_build" -DQUENDRA_GUI=OFF -DQUENDRA_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$linux_build" -j2 --target quendra-convert conversion_gen_source conversion_parse_floor \
  conversion_io_floor >/dev/null
cmake --preset windows -B "$windows_build" >/dev/null
cmake --build "$windows_build" -j2 --target quendra-convert >/dev/null
# The floor as a Windows program, its files opened in binary mode.
x86_64-w64-mingw32-gcc-posix -O2 -std=c11 -static -o "$work/io_floor.exe" bench/conversion/io_floor.c \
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

# Wall seconds of one run of a command that appends into a fresh folder.
seconds_of() {
  rm -rf "$work/out" && mkdir "$work/out"
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

declare -A best
keep_best() {
  local name=$1 took=$2
  if [ -z "${best[$name]:-}" ] || [ "$(echo "$took < ${best[$name]}" | bc)" -eq 1 ]; then best[$name]=$took; fi
}
# The programs take turns, run after run, so that a slow stretch of the
# machine falls on all of them.
for _ in $(seq "$runs"); do
  keep_best wine_convert "$(seconds_of wine "$windows_build/bin/quendra-convert.exe" -o "$work/out" "$source")"
  keep_best wine_floor "$(seconds_of wine "$work/io_floor.exe" -o "$work/out" "$plan" "$source")"
  keep_best linux_convert "$(seconds_of "$linux_build/bin/quendra-convert" -o "$work/out" "$source")"
  keep_best linux_floor "$(seconds_of "$linux_build/bin/conversion_io_floor" -o "$work/out" "$plan" "$source")"
done

ratio() { echo "scale=2; $1 / $2" | bc; }
echo "source: $source ($(du -m "$source" | cut -f1) MB), best of $runs runs taken in turns, wall seconds"
printf '%-22s %10s %10s %16s\n' "" "convert" "I/O floor" "convert / floor"
printf '%-22s %10.2f %10.2f %16s\n' "Windows (under Wine)" "${best[wine_convert]}" "${best[wine_floor]}" \
  "$(ratio "${best[wine_convert]}" "${best[wine_floor]}")"
printf '%-22s %10.2f %10.2f %16s\n' "Linux (reference)" "${best[linux_convert]}" "${best[linux_floor]}" \
  "$(ratio "${best[linux_convert]}" "${best[linux_floor]}")"
if [ "$(echo "${best[wine_convert]} <= 1.15 * ${best[wine_floor]}" | bc)" -eq 1 ]; then
  echo "PASS quendra-convert.exe under Wine within 1.15x the Windows I/O floor"
else
  echo "FAIL quendra-convert.exe under Wine within 1.15x the Windows I/O floor"
fi

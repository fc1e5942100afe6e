#!/usr/bin/env bash
# quendra-convert.exe under Wine against the Linux quendra-convert on the same
# generated source (100 MiB by default), side by side, with the
# open-append-write-close floor built for both systems as the yardstick.
# Goal: the Windows program under Wine within 2x the Linux one.
#
#   bench/windows_cli/run.sh [--mib N] [--runs N]
#
# Needs the Linux build (build/) and the Windows build (build-windows/);
# the source is taken from build-bench/bench-data when bench/conversion/run.sh
# made it already, else generated into build-windows/bench-data.
set -euo pipefail
cd "$(dirname "$0")/../.."

mib=100
runs=3
while [ $# -gt 0 ]; do
  case "$1" in
    --mib) mib=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "usage: bench/windows_cli/run.sh [--mib N] [--runs N]" >&2; exit 2 ;;
  esac
done

linux_build=build
windows_build=build-windows
work="$windows_build/bench"
mkdir -p "$work" "$windows_build/bench-data"

cmake --build "$linux_build" -j2 --target quendra-convert conversion_gen_source conversion_floor >/dev/null
cmake --build "$windows_build" -j2 --target quendra-convert >/dev/null
# The floor as a Windows program, its files opened in binary mode.
x86_64-w64-mingw32-gcc-posix -O2 -std=c11 -static -o "$work/floor.exe" bench/conversion/floor.c \
  bench/windows_cli/binary_mode.c

source="build-bench/bench-data/source-${mib}MiB.inf"
if [ ! -f "$source" ]; then
  source="$windows_build/bench-data/source-${mib}MiB.inf"
  [ -f "$source" ] || "$linux_build/bin/conversion_gen_source" "$mib" "$source" >/dev/null
fi

# The median wall time of $runs runs of a command that appends into a fresh
# folder given as its -o argument.
median_seconds() {
  local times=()
  for _ in $(seq "$runs"); do
    rm -rf "$work/out" && mkdir "$work/out"
    local start end
    start=$(date +%s.%N)
    "$@" -o "$work/out" "$source" >/dev/null || { echo "failed: $*" >&2; exit 1; }
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc)")
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p"
}

export WINEPREFIX="$PWD/$windows_build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
[ -f "$WINEPREFIX/system.reg" ] || { wineboot -i >/dev/null 2>&1; wineserver -w; }
wineserver -p  # one server for every run, so no run pays for its start
trap 'wineserver -k 2>/dev/null || true' EXIT

linux_convert=$(median_seconds "$linux_build/bin/quendra-convert")
linux_floor=$(median_seconds "$linux_build/bin/conversion_floor")
wine_convert=$(median_seconds wine "$windows_build/bin/quendra-convert.exe")
wine_floor=$(median_seconds wine "$work/floor.exe")

ratio() { echo "scale=2; $1 / $2" | bc; }
echo "source: $source ($(du -m "$source" | cut -f1) MB), median of $runs runs, wall seconds"
printf '%-28s %10s %10s %8s\n' "" "Linux" "Wine" "ratio"
printf '%-28s %10.2f %10.2f %8s\n' "quendra-convert" "$linux_convert" "$wine_convert" "$(ratio "$wine_convert" "$linux_convert")"
printf '%-28s %10.2f %10.2f %8s\n' "floor (open-write-close)" "$linux_floor" "$wine_floor" "$(ratio "$wine_floor" "$linux_floor")"
printf '%-28s %10s %10s\n' "convert / floor" "$(ratio "$linux_convert" "$linux_floor")" "$(ratio "$wine_convert" "$wine_floor")"
if [ "$(echo "$wine_convert <= 2 * $linux_convert" | bc)" -eq 1 ]; then
  echo "PASS quendra-convert.exe under Wine within 2x the Linux quendra-convert"
else
  echo "FAIL quendra-convert.exe under Wine within 2x the Linux quendra-convert"
fi

#!/usr/bin/env bash
# Copies of quendra-convert.exe converting one source at the same time into
# the same region files, under Wine, beside a single run of it: the wall
# time of each, the sizes and records of the region files, and whether
# every record of the single run is there exactly once per copy, whole
# (the files cut at their section lines and compared as multisets).
#
#   bench/windows_cli/together.sh [--copies N] [--mib N] [--source FILE]
#
# The source is the generated one of bench/conversion/run.sh (100 MiB by
# default, in build-bench/bench-data, generated when missing), or FILE.
set -euo pipefail
cd "$(dirname "$0")/../.."

copies=2
mib=100
source=
while [ $# -gt 0 ]; do
  case "$1" in
    --copies) copies=$2; shift 2 ;;
    --mib) mib=$2; shift 2 ;;
    --source) source=$(realpath "$2"); shift 2 ;;
    *) echo "usage: bench/windows_cli/together.sh [--copies N] [--mib N] [--source FILE]" >&2; exit 2 ;;
  esac
done

windows_build=build-windows
work="$windows_build/bench-together"
cmake --preset windows -B "$windows_build" >/dev/null
cmake --build "$windows_build" -j2 --target quendra-convert >/dev/null
if [ -z "$source" ]; then
  source="build-bench/bench-data/source-${mib}MiB.inf"
  if [ ! -f "$source" ]; then
    cmake -S . -B build-bench -DQUENDRA_GUI=OFF -DQUENDRA_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build-bench -j2 --target conversion_gen_source >/dev/null
    mkdir -p build-bench/bench-data
    build-bench/bin/conversion_gen_source "$mib" "$source" >/dev/null
  fi
fi

export WINEPREFIX="$PWD/$windows_build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
[ -f "$WINEPREFIX/system.reg" ] || { wineboot -i >/dev/null 2>&1; wineserver -w; }
wineserver -p  # one server for every run, so no run pays for its start
trap 'wineserver -k 2>/dev/null || true' EXIT
program="$windows_build/bin/quendra-convert.exe"

rm -rf "$work" && mkdir -p "$work/alone" "$work/together"
start=$(date +%s.%N)
wine "$program" -q -o "$work/alone" "$source" >/dev/null
alone_seconds=$(echo "$(date +%s.%N) - $start" | bc)

start=$(date +%s.%N)
pids=()
for n in $(seq "$copies"); do
  wine "$program" -q -o "$work/together" "$source" >"$work/copy-$n.out" 2>&1 &
  pids+=($!)
done
statuses=()
for pid in "${pids[@]}"; do
  status=0
  wait "$pid" || status=$?
  statuses+=("$status")
done
together_seconds=$(echo "$(date +%s.%N) - $start" | bc)

echo "source: $source ($(stat -c %s "$source") bytes)"
printf 'one run: %.2f s wall; %d copies at once: %.2f s wall, exit statuses %s\n' \
  "$alone_seconds" "$copies" "$together_seconds" "${statuses[*]}"
python3 - "$work/alone" "$work/together" "$copies" <<'EOF'
import collections, os, re, sys
alone, together, copies = sys.argv[1], sys.argv[2], int(sys.argv[3])
def pieces(path):
    if not os.path.exists(path):
        return b"", []
    data = open(path, "rb").read()
    return data, [p for p in re.split(rb"(?<=\r\n\r\n)(?=\[)", data) if p]
whole = True
print(f"{'file':9} {'one run':>24} {'together':>24} {'expected':>24}  strangers  miscounted")
for name in ("pale.dat", "jap.dat", "us.dat"):
    one, records = pieces(os.path.join(alone, name))
    all_, found = pieces(os.path.join(together, name))
    want = collections.Counter({r: n * copies for r, n in collections.Counter(records).items()})
    have = collections.Counter(found)
    strangers = sum(n for p, n in have.items() if p not in want)
    miscounted = sum(1 for r, n in want.items() if have.get(r, 0) != n)
    whole &= have == want and len(all_) == copies * len(one)
    print(f"{name:9} {len(one):>13} B {len(records):>6} rec {len(all_):>13} B {len(found):>6} rec "
          f"{copies * len(one):>13} B {copies * len(records):>6} rec  {strangers:>9}  {miscounted:>10}")
print("PASS every record of one run is there exactly once per copy, whole" if whole else
      "FAIL records lost, doubled or cut into")
EOF

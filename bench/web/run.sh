#!/usr/bin/env bash
# The page in headless Chromium against the native quendra-convert on the
# same generated source (100 MiB unless --size says otherwise): times side by
# side, the page's memory (JS heap plus WebAssembly memory plus the region
# files it holds) against source + outputs + 32 MiB, and the outputs compared
# byte for byte. Builds quendra-convert and the generator in build-bench
# (sources cached in build-bench/bench-data, shared with bench/conversion)
# and the page with `make web`. --folder adds the page appending in a folder
# (the origin-private file system standing for a picked one), its runs
# interleaved with the plain page's. --findings N converts instead a source
# of N dropped cheats (one game of N titles, each followed by a code holding
# "?"): the page keeps the first 1,000 findings and counts the rest, so its
# memory must stay within the same budget whatever N is, and the whole
# findings list offered for download must hold all N. --long-title MIB
# converts a source whose one problem is a cheat title of MIB MiB holding
# "?" (its findings shorten it), against quendra-convert as usual.
# The page runs in a normal profile and in a private context (no profile
# on disk, as incognito), --runs fresh browsers each; native is timed alone,
# before the page's server or any browser starts and between the page's
# runs (no browser running).
# Before the page, the engine's parse alone, natively and as WebAssembly
# under Node (parse_speed.mjs): how much of the page's time is its code's.
# Goals: the page within 1.5x native in each kind of window, its memory at
# most 151 MiB, the folder mode within 1.1x its write floor.
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${QUENDRA_BENCH_BUILD:-$repo/build-bench}
size=100
runs=3
not_isolated=
folder=
findings=
long_title=
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --not-isolated) not_isolated=--not-isolated; shift ;;
    --folder) folder=--folder; shift ;;
    --findings) findings=$2; shift 2 ;;
    --long-title) long_title=$2; shift 2 ;;
    *) echo "usage: bench/web/run.sh [--size MIB | --findings N | --long-title MIB] [--runs N] [--not-isolated] [--folder]" >&2; exit 2 ;;
  esac
done

mkdir -p "$build"
log="$build/bench-build.log"
if ! { cmake -S "$repo" -B "$build" -DQUENDRA_GUI=OFF -DQUENDRA_TESTS=OFF -DCMAKE_BUILD_TYPE=Release &&
       cmake --build "$build" -j2 --target quendra-convert conversion_gen_source web_parse_speed; } >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "run.sh: the build failed; the whole log is in $log" >&2
  exit 1
fi
make -C "$repo" --no-print-directory web >/dev/null
NODE_PATH=/usr/share/nodejs cmake --build "$repo/build-web" -j2 --target web_parse_speed >/dev/null
make -C "$repo" --no-print-directory web/node_modules/.package-lock.json

data="$build/bench-data"
mkdir -p "$data"
if [ -n "$findings" ]; then
  source="$data/dropped-cheats-$findings.inf"
  if [ ! -f "$source" ]; then
    echo "generating $(basename "$source") ..." >&2
    node "$repo/bench/web/dropped_cheats.mjs" "$findings" "$source"
  fi
elif [ -n "$long_title" ]; then
  source="$data/long-title-${long_title}MiB.inf"
  if [ ! -f "$source" ]; then
    echo "generating $(basename "$source") ..." >&2
    node -e 'const [mib, out] = process.argv.slice(1);
      require("fs").writeFileSync(out, Buffer.concat([Buffer.from("#Long#SLUS-00001#\r\n\""),
        Buffer.alloc(mib * 1048576, "A"), Buffer.from("?\r\n\"Kept\r\n8000 0001\r\n.end\r\n")]));' "$long_title" "$source"
  fi
else
  source="$data/source-${size}MiB.inf"
  if [ ! -f "$source" ] || [ "$source" -ot "$build/bin/conversion_gen_source" ]; then
    echo "generating $(basename "$source") ..." >&2
    "$build/bin/conversion_gen_source" "$size" "$source"
  fi
fi

if [ -z "$findings" ] && [ -z "$long_title" ]; then
  node "$repo/bench/web/parse_speed.mjs" "$build/bin/web_parse_speed" "$repo/build-web/bench/web_parse_speed.js" "$source"
fi
exec node "$repo/bench/web/bench.mjs" --site "$repo/build-web/site" --convert "$build/bin/quendra-convert" \
  --source "$source" --runs "$runs" $not_isolated $folder ${findings:+--findings}

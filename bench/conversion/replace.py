#!/usr/bin/env python3
"""--replace against a plain conversion on the same source and region files.

    replace.py --convert BIN --measure BIN --source FILE [--regions-from FILE] [--data DIR] [--runs N]

The region files are those one plain conversion of --regions-from (by
default the source itself) makes, made in DIR (again when that source or
the converter is newer than they are): over its own records a --replace run
leaves out every section, over another source's it keeps most and copies
them. Then, taking turns, a plain conversion appends the source to a copy of
them and a --replace run puts the source's records in place of theirs in
another copy (the copy written out to the disk before the clock runs). Wall
time of --runs each: the best, the median and the slowest; the CPU time of
the best run and the largest peak RSS beside it (through the benchmark's
launcher, conversion_measure). A --replace of a source over its own records
must give the region files back byte for byte, which is checked. Goals: at
most 32 MiB peak RSS; and, over the source's own records (region files as
large as what the run writes), at most 3x the plain conversion's time. Over
larger region files a --replace run takes the time to rewrite them whole,
which a plain conversion never spends: that ratio is shown, not judged.
"""

import argparse
import filecmp
import os
import shutil
import statistics
import subprocess
import tempfile
from pathlib import Path

REGION_FILES = ("pale.dat", "jap.dat", "us.dat")
MAX_TIME_RATIO = 3.0
MAX_RSS_MIB = 32.0


def measure(launcher, program, args, log):
    line = subprocess.run([launcher, str(log), program, *args], check=True, capture_output=True,
                          text=True).stdout.split()
    wall, user, system, rss_kib, code = float(line[0]), float(line[1]), float(line[2]), int(line[3]), int(line[4])
    if code != 0:
        raise SystemExit(f"{program} {' '.join(args)} exited with {code}: see {log}")
    return wall, user + system, rss_kib / 1024


def copy_regions(source_dir, target_dir):
    target_dir.mkdir(parents=True, exist_ok=True)
    for name in REGION_FILES:
        shutil.copyfile(source_dir / name, target_dir / name)
    os.sync()  # the copy's dirty pages are not the timed run's cost


def made_after(base, *inputs):
    """Whether every region file in base is there and newer than every input."""
    newest_input = max(Path(path).stat().st_mtime for path in inputs)
    return all((base / name).exists() and (base / name).stat().st_mtime >= newest_input for name in REGION_FILES)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--convert", required=True)
    parser.add_argument("--measure", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--regions-from", help="the source whose records the region files hold")
    parser.add_argument("--data", default="build-bench/bench-data")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()

    regions_from = args.regions_from or args.source
    own_records = Path(regions_from).resolve() == Path(args.source).resolve()
    base = Path(args.data) / ("regions-of-" + Path(regions_from).stem)
    if not made_after(base, regions_from, args.convert):
        shutil.rmtree(base, ignore_errors=True)
        base.mkdir(parents=True)
        subprocess.run([args.convert, "-q", "-o", str(base), regions_from], check=True, stdout=subprocess.DEVNULL)
    region_mib = sum((base / name).stat().st_size for name in REGION_FILES) / 2**20
    source_mib = Path(args.source).stat().st_size / 2**20

    runs = {"append": [], "replace": []}
    with tempfile.TemporaryDirectory(prefix="replace-bench-", dir=args.data) as scratch:
        scratch = Path(scratch)
        for run in range(args.runs):
            for mode, extra in (("append", []), ("replace", ["--replace"])):
                out = scratch / mode
                shutil.rmtree(out, ignore_errors=True)
                copy_regions(base, out)
                result = measure(args.measure, args.convert, ["-q", *extra, "-o", str(out), args.source],
                                 scratch / f"{mode}.log")
                if mode == "replace" and run == 0 and own_records:
                    for name in REGION_FILES:
                        if not filecmp.cmp(base / name, out / name, shallow=False):
                            raise SystemExit(f"--replace of the source over its own records changed {name}")
                runs[mode].append(result)
    best = {mode: min(results) for mode, results in runs.items()}

    print(f"source {source_mib:.1f} MiB into region files of {region_mib:.1f} MiB "
          f"({'its own records' if own_records else 'the records of ' + Path(regions_from).name}); "
          f"{args.runs} runs each in turns")
    print("mode       | best s | median s | max s  | CPU s (best) | peak RSS MiB")
    print("-----------|--------|----------|--------|--------------|-------------")
    for mode in ("append", "replace"):
        walls = [wall for wall, _, _ in runs[mode]]
        rss = max(rss for _, _, rss in runs[mode])
        print(f"{mode:<10} | {min(walls):6.3f} | {statistics.median(walls):8.3f} | {max(walls):6.3f} | "
              f"{best[mode][1]:12.2f} | {rss:12.1f}")
    ratio = best["replace"][0] / best["append"][0]
    cpu_ratio = best["replace"][1] / best["append"][1]
    rss = max(rss for _, _, rss in runs["replace"])
    if own_records:
        print(f"  {'PASS' if ratio <= MAX_TIME_RATIO else 'FAIL'}  --replace within {MAX_TIME_RATIO:g}x a plain "
              f"conversion (wall {ratio:.2f}x, CPU {cpu_ratio:.2f}x)")
    else:
        print(f"  --    --replace takes {ratio:.2f}x a plain conversion (CPU {cpu_ratio:.2f}x): it rewrites "
              f"{region_mib:.0f} MiB of region files whole")
    print(f"  {'PASS' if rss <= MAX_RSS_MIB else 'FAIL'}  --replace peak RSS at most {MAX_RSS_MIB:g} MiB ({rss:.1f})")
    if own_records:
        print("  ok    --replace of the source over its own records gives the region files back byte for byte")


if __name__ == "__main__":
    main()

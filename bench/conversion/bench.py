#!/usr/bin/env python3
"""Measures quendra-convert against the open-write-close floor and the Python port.

Normally started by run.sh, which builds the programs first. Generated sources
are cached in --data and made again when the generator is newer than they are.

    bench.py --convert BIN --floor BIN --gen BIN --data DIR [--sizes 10,100,1000]
    bench.py --cross-check --floor BIN --gen BIN --data DIR [--convert BIN]
"""

import argparse
import filecmp
import math
import os
import subprocess
import sys
from dataclasses import dataclass
from pathlib import Path

HERE = Path(__file__).resolve().parent
PYTHON_PORT = HERE / "quendra_convert.py"
REGION_FILES = ("pale.dat", "jap.dat", "us.dat")
MIB = 1024 * 1024

# Goals
MAX_CONVERT_OVER_FLOOR = 1.5
MIN_PYTHON_OVER_CONVERT = 10.0
MAX_RSS_MIB_AT_100 = 16.0
MAX_TIME_RATIO_AT_10X = 12.0

HOSTILE_LONG_LINE_MIB = 200
HOSTILE_EMPTY_LINES = 10_000_000


@dataclass
class Measure:
    seconds: float
    peak_rss_kib: int
    cpu_seconds: float = float("nan")  # user + system
    extrapolated: bool = False

    @property
    def peak_rss_mib(self):
        return self.peak_rss_kib / 1024


class Bench:
    def __init__(self, args):
        self.args = args
        self.data = Path(args.data)
        self.data.mkdir(parents=True, exist_ok=True)
        self.scratch = Path(args.scratch) if args.scratch else self.data
        self.scratch.mkdir(parents=True, exist_ok=True)
        self.failures = []

    # ---- sources -------------------------------------------------------

    def source(self, name, gen_args):
        """A generated source, cached until the generator changes."""
        path = self.data / name
        generator = Path(self.args.gen)
        if not path.exists() or path.stat().st_mtime < generator.stat().st_mtime:
            print(f"generating {path.name} ...", file=sys.stderr, flush=True)
            subprocess.run([str(generator), *gen_args, str(path)], check=True)
        return path

    def database(self, mib):
        return self.source(f"source-{mib}MiB.inf", [str(mib)])

    # ---- running -------------------------------------------------------

    def command(self, program, source, out_dir):
        if program == "convert":
            return [self.args.convert, "-o", str(out_dir), str(source)]
        if program == "floor":
            return [self.args.floor, "-o", str(out_dir), str(source)]
        return [sys.executable, str(PYTHON_PORT), "-o", str(out_dir), str(source)]

    def out_dir(self, program):
        path = self.scratch / f"out-{program}"
        path.mkdir(exist_ok=True)
        return path

    def run_once(self, program, source):
        """One run into an emptied output directory: its times and peak RSS."""
        out_dir = self.out_dir(program)
        for name in REGION_FILES:
            (out_dir / name).unlink(missing_ok=True)
        os.sync()  # earlier runs' dirty pages are not this run's cost
        log = self.data / f"{program}.log"
        report = subprocess.run([self.args.measure, str(log), *self.command(program, source, out_dir)],
                                check=True, capture_output=True, text=True).stdout.split()
        wall, user, system, peak_rss_kib, status = report
        if status != "0":
            raise SystemExit(f"{program} on {source.name} exited with {status}:\n"
                             + log.read_text(errors="replace"))
        return Measure(float(wall), int(peak_rss_kib), cpu_seconds=float(user) + float(system))

    def best_of(self, program, source):
        runs = [self.run_once(program, source) for _ in range(self.args.runs)]
        best = min(runs, key=lambda r: r.seconds)
        return Measure(best.seconds, max(r.peak_rss_kib for r in runs), best.cpu_seconds)

    # ---- checks --------------------------------------------------------

    def check(self, ok, text):
        print(f"  {'ok  ' if ok else 'FAIL'}  {text}")
        if not ok:
            self.failures.append(text)

    def same_files(self, left, right):
        return all(filecmp.cmp(self.out_dir(left) / n, self.out_dir(right) / n, shallow=False)
                   if (self.out_dir(left) / n).exists() else not (self.out_dir(right) / n).exists()
                   for n in REGION_FILES)

    def file_sizes(self, program):
        out = self.out_dir(program)
        return [(out / n).stat().st_size if (out / n).exists() else None for n in REGION_FILES]

    def check_floor_sizes(self, label):
        self.check(self.file_sizes("floor") == self.file_sizes("convert"),
                   f"floor writes the same file sizes as quendra-convert ({label})")

    def check_python_identical(self, label):
        self.check(self.same_files("python", "convert"),
                   f"Python port's region files are byte-identical to quendra-convert's ({label})")

    def check_examples(self):
        examples = sorted(p for p in Path(self.args.examples).glob("*") if p.is_file()
                          and p.suffix.lower() == ".inf")
        if not examples:
            print(f"  --    no *.inf example in {self.args.examples}: nothing to compare")
        for example in examples:
            self.run_once("convert", example)
            self.run_once("python", example)
            self.check_python_identical(example.name)


def ratio(numerator, denominator):
    return numerator / denominator if denominator > 0 else float("inf")


def verdict(ok):
    return "PASS" if ok else "FAIL"


def seconds_text(measure):
    if math.isnan(measure.seconds):
        return f"{'-':>8s} "
    return f"{measure.seconds:8.3f}{'*' if measure.extrapolated else ' '}"


def run_sizes(bench):
    sizes = [int(s) for s in bench.args.sizes.split(",")]
    rows = {}
    print("checks:")
    bench.check_examples()
    for mib in sizes:
        source = bench.database(mib)
        convert = bench.best_of("convert", source)
        floor = bench.best_of("floor", source)
        bench.check_floor_sizes(f"{mib} MiB")
        if mib <= bench.args.python_up_to:
            python = bench.best_of("python", source)
            bench.check_python_identical(f"{mib} MiB")
        else:
            base = max((m for m in rows if m <= bench.args.python_up_to), default=None)
            if base is None:
                python = Measure(float("nan"), 0, extrapolated=True)
            else:
                python = Measure(rows[base][2].seconds * mib / base, 0, extrapolated=True)
        rows[mib] = (convert, floor, python, source.stat().st_size)
    return rows


def print_main_table(rows):
    print()
    print("wall time, best of the runs; CPU = user + system of the same run")
    print("input MiB | convert s | floor s  | python s  | convert/floor | python/convert | convert CPU s | floor CPU s "
          "| convert peak RSS MiB")
    print("----------|-----------|----------|-----------|---------------|----------------|---------------|-------------"
          "|---------------------")
    for mib, (convert, floor, python, size) in rows.items():
        python_ratio = "-" if math.isnan(python.seconds) else f"{ratio(python.seconds, convert.seconds):.1f}"
        print(f"{size / MIB:9.1f} | {seconds_text(convert)} | {floor.seconds:8.3f} | {seconds_text(python)} | "
              f"{ratio(convert.seconds, floor.seconds):13.2f} | {python_ratio:>14s} | "
              f"{convert.cpu_seconds:13.3f} | {floor.cpu_seconds:11.3f} | {convert.peak_rss_mib:20.1f}")
    if any(python.extrapolated and not math.isnan(python.seconds) for _, _, python, _ in rows.values()):
        print("* extrapolated in proportion to size from the largest size the Python port ran on")


def print_linearity(rows):
    pairs = [(small, small * 10) for small in rows if small * 10 in rows]
    if not pairs:
        return []
    print()
    print("linearity   | convert s (1x) | convert s (10x) | wall ratio | CPU ratio")
    print("------------|----------------|-----------------|------------|----------")
    results = []
    for small, large in pairs:
        little, big = rows[small][0], rows[large][0]
        wall_ratio = ratio(big.seconds, little.seconds)
        cpu_ratio = ratio(big.cpu_seconds, little.cpu_seconds)
        print(f"{small:4d}->{large:<5d}  | {little.seconds:14.3f} | {big.seconds:15.3f} | {wall_ratio:10.2f} | "
              f"{cpu_ratio:9.2f}")
        results.append((small, large, wall_ratio, cpu_ratio))
    return results


def print_goals(rows, linearity):
    print()
    print("goals (the verdict is on wall time; CPU time beside it, since other work shares the cores):")
    for mib, (convert, floor, python, _) in rows.items():
        over_floor = ratio(convert.seconds, floor.seconds)
        print(f"  {verdict(over_floor <= MAX_CONVERT_OVER_FLOOR)}  {mib} MiB: quendra-convert within "
              f"{MAX_CONVERT_OVER_FLOOR}x the floor (wall {over_floor:.2f}x, "
              f"CPU {ratio(convert.cpu_seconds, floor.cpu_seconds):.2f}x)")
    for mib, (convert, floor, python, _) in rows.items():
        if python.extrapolated:
            continue
        speedup = ratio(python.seconds, convert.seconds)
        print(f"  {verdict(speedup >= MIN_PYTHON_OVER_CONVERT)}  {mib} MiB: quendra-convert at least "
              f"{MIN_PYTHON_OVER_CONVERT:.0f}x faster than the Python port (wall {speedup:.1f}x, "
              f"CPU {ratio(python.cpu_seconds, convert.cpu_seconds):.1f}x)")
    if 100 in rows:
        rss = rows[100][0].peak_rss_mib
        print(f"  {verdict(rss <= MAX_RSS_MIB_AT_100)}  100 MiB: quendra-convert peak RSS at most "
              f"{MAX_RSS_MIB_AT_100:.0f} MiB ({rss:.1f} MiB)")
    for small, large, wall_ratio, cpu_ratio in linearity:
        print(f"  {verdict(wall_ratio <= MAX_TIME_RATIO_AT_10X)}  {small}->{large} MiB: 10x input takes at most "
              f"{MAX_TIME_RATIO_AT_10X:.0f}x time (wall {wall_ratio:.2f}x, CPU {cpu_ratio:.2f}x)")


def load_average():
    return " ".join(f"{load:.2f}" for load in os.getloadavg())


def run_hostile(bench):
    cases = [
        (f"one {HOSTILE_LONG_LINE_MIB} MiB line, no line end",
         bench.source(f"hostile-long-line-{HOSTILE_LONG_LINE_MIB}MiB.inf",
                      ["--long-line", str(HOSTILE_LONG_LINE_MIB)]),
         HOSTILE_LONG_LINE_MIB * MIB),
        (f"{HOSTILE_EMPTY_LINES:,} empty lines",
         bench.source(f"hostile-empty-lines-{HOSTILE_EMPTY_LINES}.inf",
                      ["--empty-lines", str(HOSTILE_EMPTY_LINES)]),
         0),
    ]
    print()
    print("hostile source                 | input MiB | longest line MiB | convert s | peak RSS MiB | RSS / line")
    print("-------------------------------|-----------|------------------|-----------|--------------|-----------")
    for label, source, longest in cases:
        measure = bench.run_once("convert", source)  # exits 0, or the run stops here
        per_line = f"{measure.peak_rss_kib * 1024 / longest:10.2f}" if longest else f"{'-':>10s}"
        print(f"{label:30s} | {source.stat().st_size / MIB:9.1f} | {longest / MIB:16.1f} | "
              f"{measure.seconds:9.3f} | {measure.peak_rss_mib:12.1f} | {per_line}")
    print("(both converted with exit status 0)")
    print()
    print(f"load average at the end: {load_average()}")


def cross_check(bench):
    """A quick agreement test of the three programs on a small source."""
    source = bench.database(bench.args.cross_check_mib)
    bench.run_once("python", source)
    bench.run_once("floor", source)
    python_sizes = bench.file_sizes("python")
    bench.check(python_sizes == bench.file_sizes("floor"),
                f"floor writes the same file sizes as the Python port: {bench.file_sizes('floor')} "
                f"vs {python_sizes}")
    if bench.args.convert:
        bench.run_once("convert", source)
        bench.check_python_identical(f"{bench.args.cross_check_mib} MiB")
        bench.check_examples()
    return 1 if bench.failures else 0


def parse_args(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--convert", help="the quendra-convert executable")
    parser.add_argument("--floor", required=True, help="the floor executable")
    parser.add_argument("--gen", required=True, help="the source generator executable")
    parser.add_argument("--measure", required=True, help="the measuring launcher executable")
    parser.add_argument("--data", required=True, help="cache of sources and scratch output directories")
    parser.add_argument("--scratch", help="where the region files are written (default: --data)")
    parser.add_argument("--examples", default=str(HERE.parent.parent / "examples"),
                        help="directory of example sources to compare the converters on")
    parser.add_argument("--sizes", default="10,100,1000", help="source sizes in MiB, comma-separated")
    parser.add_argument("--python-up-to", type=int, default=100,
                        help="largest size in MiB the Python port runs on; above it its time is extrapolated")
    parser.add_argument("--runs", type=int, default=3, help="runs per measurement; the best time counts")
    parser.add_argument("--no-hostile", action="store_true", help="skip the hostile sources")
    parser.add_argument("--cross-check", action="store_true", help="only check that the programs agree")
    parser.add_argument("--cross-check-mib", type=int, default=2)
    args = parser.parse_args(argv)
    if not args.cross_check and not args.convert:
        parser.error("--convert is needed for measuring")
    for program in ("convert", "floor", "gen", "measure"):
        if getattr(args, program):
            setattr(args, program, os.path.abspath(getattr(args, program)))
    return args


def main(argv):
    sys.stdout.reconfigure(line_buffering=True)
    bench = Bench(parse_args(argv))
    if bench.args.cross_check:
        return cross_check(bench)
    print(f"load average at the start: {load_average()} on {os.cpu_count()} cores")
    rows = run_sizes(bench)
    print_main_table(rows)
    linearity = print_linearity(rows)
    print_goals(rows, linearity)
    if not bench.args.no_hostile:
        run_hostile(bench)
    return 1 if bench.failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

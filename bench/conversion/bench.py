#!/usr/bin/env python3
"""Measures quendra-convert against three floors and the Python port.

The I/O floors read the source once and write every record, parsing
nothing: the cost of the system calls alone. The held-files floor opens each
region file once and writes each record with one write, as quendra-convert
does; the per-record floor opens, writes and closes the file for every
record. The parsing floor also splits the source into lines and tracks the
records' sizes, but builds no text. Every program runs --runs times, the
programs taking turns (interleaved); the best wall time of each counts, its
median and slowest run beside it.

Then parsing alone (a Google Benchmark), the folder lock's cost (another
one), the goals, --replace of the 10 MiB source over the region files of
the 100 MiB one (replace.py), and the hostile sources.

Normally started by run.sh, which builds the programs first. Generated sources
(and the I/O floors' record plans) are cached in --data and made again when
their generator is newer than they are.

    bench.py --convert BIN --parse-floor BIN --io-floor BIN --gen BIN --measure BIN --data DIR
             [--sizes 10,100,1000] [--parse-bench BIN] [--lock-bench BIN] [--no-replace] [--no-hostile]
    bench.py --cross-check --parse-floor BIN --io-floor BIN --gen BIN --measure BIN --data DIR [--convert BIN]
"""

import argparse
import filecmp
import json
import math
import os
import re
import statistics
import subprocess
import sys
from dataclasses import dataclass
from pathlib import Path

HERE = Path(__file__).resolve().parent
PYTHON_PORT = HERE / "quendra_convert.py"
REPLACE_BENCH = HERE / "replace.py"
REGION_FILES = ("pale.dat", "jap.dat", "us.dat")
MIB = 1024 * 1024

# Goals
MAX_CONVERT_OVER_HELD_FLOOR = 1.5
MAX_CONVERT_OVER_HELD_FLOOR_FROM_100 = 1.3  # sources of 100 MiB and more
MIN_PYTHON_OVER_CONVERT = 15.0
MAX_RSS_MIB = 4.0  # at 100 MiB and above, besides the section names' table:
# twelve bytes a slot, filled up to three quarters, the old table beside the
# new one while it grows: at most 48 bytes a record
SECTION_TABLE_BYTES_PER_RECORD = 48
MAX_TIME_RATIO_AT_10X = 12.0
MIN_PARSE_GB_PER_S = 1.0
PROGRAMS = ("convert", "held_floor", "io_floor", "parse_floor", "python")
FLOORS = ("held_floor", "io_floor", "parse_floor")
PROGRAM_NAMES = {
    "convert": "quendra-convert",
    "held_floor": "held-files floor",
    "io_floor": "per-record floor",
    "parse_floor": "parsing floor",
    "python": "Python port",
    "before": "the build before",
}

# --replace of one source over the region files another one makes
REPLACE_SOURCE_MIB = 10
REPLACE_REGIONS_FROM_MIB = 100

HOSTILE_LONG_LINE_MIB = 200
HOSTILE_EMPTY_LINES = 10_000_000


@dataclass
class Row:
    size: int
    convert: "Measure"
    held_floor: "Measure"
    io_floor: "Measure"
    parse_floor: "Measure"
    python: "Measure"
    records: int = 0  # what quendra-convert wrote
    before: "Measure" = None  # --before: an older quendra-convert, in the same turns


@dataclass
class Measure:
    seconds: float  # wall time; of several runs, the best
    peak_rss_kib: int
    cpu_seconds: float = float("nan")  # user + system
    extrapolated: bool = False
    median_seconds: float = float("nan")  # of several runs, their median and slowest wall times
    max_seconds: float = float("nan")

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

    def plan(self, source):
        """The records of source for the I/O floors, made by the parsing floor."""
        path = source.with_suffix(".plan")
        newest_input = max(source.stat().st_mtime, Path(self.args.parse_floor).stat().st_mtime)
        if not path.exists() or path.stat().st_mtime < newest_input:
            scratch = self.out_dir("plan")
            for name in REGION_FILES:
                (scratch / name).unlink(missing_ok=True)
            subprocess.run([self.args.parse_floor, "-o", str(scratch), "--plan", str(path), str(source)],
                           check=True, capture_output=True)
        return path

    # ---- running -------------------------------------------------------

    def command(self, program, source, out_dir):
        if program in ("convert", "before"):
            return [getattr(self.args, program), "-o", str(out_dir), str(source)]
        if program == "parse_floor":
            return [self.args.parse_floor, "-o", str(out_dir), str(source)]
        if program == "io_floor":
            return [self.args.io_floor, "-o", str(out_dir), str(self.plan(source)), str(source)]
        if program == "held_floor":
            return [self.args.io_floor, "--held", "-o", str(out_dir), str(self.plan(source)), str(source)]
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

    def records_written(self):
        """The records quendra-convert's last run wrote, from its summary line."""
        found = re.search(r"^(\d+) records? (?:appended|written)", (self.data / "convert.log").read_text(), re.M)
        return int(found.group(1)) if found else 0

    def best_of_interleaved(self, programs, source):
        """Each program --runs times, taking turns; the best run of each, with the spread."""
        self.plan(source)  # made before the clock runs
        runs = {program: [] for program in programs}
        for _ in range(self.args.runs):
            for program in programs:
                runs[program].append(self.run_once(program, source))
        return {program: best_of(measures) for program, measures in runs.items()}

    # ---- checks --------------------------------------------------------

    def check(self, ok, text):
        print(f"  {'ok  ' if ok else 'FAIL'}  {text}")
        if not ok:
            self.failures.append(text)

    def verdict(self, ok, text):
        print(f"  {verdict(ok)}  {text}")

    def same_files(self, left, right):
        return all(filecmp.cmp(self.out_dir(left) / n, self.out_dir(right) / n, shallow=False)
                   if (self.out_dir(left) / n).exists() else not (self.out_dir(right) / n).exists()
                   for n in REGION_FILES)

    def file_sizes(self, program):
        out = self.out_dir(program)
        return [(out / n).stat().st_size if (out / n).exists() else None for n in REGION_FILES]

    def check_floor_sizes(self, label):
        for floor in FLOORS:
            self.check(self.file_sizes(floor) == self.file_sizes("convert"),
                       f"{floor} writes the same file sizes as quendra-convert ({label})")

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


def best_of(measures):
    """The best run's wall and CPU time, the median and slowest wall times, the largest peak RSS."""
    best = min(measures, key=lambda r: r.seconds)
    walls = [r.seconds for r in measures]
    return Measure(best.seconds, max(r.peak_rss_kib for r in measures), best.cpu_seconds,
                   median_seconds=statistics.median(walls), max_seconds=max(walls))


def ratio(numerator, denominator):
    return numerator / denominator if denominator > 0 else float("inf")


def verdict(ok):
    return "PASS" if ok else "FAIL"


def seconds_text(seconds, width, extrapolated=False):
    if math.isnan(seconds):
        return f"{'-':>{width}s} "
    return f"{seconds:{width}.3f}{'*' if extrapolated else ' '}"


def ratio_text(numerator, denominator, width):
    if math.isnan(numerator) or math.isnan(denominator):
        return f"{'-':>{width}s}"
    return f"{ratio(numerator, denominator):{width}.2f}"


def run_sizes(bench):
    sizes = [int(s) for s in bench.args.sizes.split(",")]
    rows = {}
    print("checks:")
    bench.check_examples()
    for mib in sizes:
        source = bench.database(mib)
        with_python = mib <= bench.args.python_up_to
        programs = [p for p in PROGRAMS if with_python or p != "python"] + (["before"] if bench.args.before else [])
        best = bench.best_of_interleaved(programs, source)
        bench.check_floor_sizes(f"{mib} MiB")
        if with_python:
            bench.check_python_identical(f"{mib} MiB")
        else:
            base = max((m for m in rows if m <= bench.args.python_up_to), default=None)
            if base is None:
                best["python"] = Measure(float("nan"), 0, extrapolated=True)
            else:
                best["python"] = Measure(rows[base].python.seconds * mib / base, 0, extrapolated=True)
        rows[mib] = Row(size=source.stat().st_size, records=bench.records_written(), **best)
    return rows


MAIN_COLUMNS = ("input MiB", "program         ", "best s  ", "median s", "max s   ", "CPU s   ", "peak RSS MiB",
                "convert/this wall", "convert/this CPU")


def print_main_table(rows, runs):
    print()
    print(f"wall time of {runs} runs taken in turns: the best, the median and the slowest; CPU = user + system "
          "of the best run; peak RSS the largest of the runs; every program alone")
    print(" | ".join(MAIN_COLUMNS))
    print("-|-".join("-" * len(column) for column in MAIN_COLUMNS))
    for row in rows.values():
        convert = row.convert
        for program in PROGRAMS + ("before",):
            measure = getattr(row, program)
            if measure is None:
                continue
            rss = "-" if measure.extrapolated else f"{measure.peak_rss_mib:.1f}"
            if program == "convert":
                wall_ratio, cpu_ratio = f"{'-':>17s}", f"{'-':>16s}"
            else:
                wall_ratio = ratio_text(convert.seconds, measure.seconds, 17)
                cpu_ratio = ratio_text(convert.cpu_seconds, measure.cpu_seconds, 16)
            print(f"{row.size / MIB:9.1f} | {PROGRAM_NAMES[program]:16s} | "
                  f"{seconds_text(measure.seconds, 8, measure.extrapolated)}| "
                  f"{seconds_text(measure.median_seconds, 8)}| {seconds_text(measure.max_seconds, 8)}| "
                  f"{seconds_text(measure.cpu_seconds, 8)}| {rss:>12s} | {wall_ratio} | {cpu_ratio}")
    print("the held-files floor opens each region file once and writes each record with one write, as "
          "quendra-convert does; the per-record floor opens, writes and closes for every record (for reference)")
    if any(row.python.extrapolated and not math.isnan(row.python.seconds) for row in rows.values()):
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
        little, big = rows[small].convert, rows[large].convert
        wall_ratio = ratio(big.seconds, little.seconds)
        cpu_ratio = ratio(big.cpu_seconds, little.cpu_seconds)
        print(f"{small:4d}->{large:<5d}  | {little.seconds:14.3f} | {big.seconds:15.3f} | {wall_ratio:10.2f} | "
              f"{cpu_ratio:9.2f}")
        results.append((small, large, wall_ratio, cpu_ratio))
    return results


def held_floor_goal(mib):
    return MAX_CONVERT_OVER_HELD_FLOOR_FROM_100 if mib >= 100 else MAX_CONVERT_OVER_HELD_FLOOR


def print_goals(bench, rows, linearity, parse_speed):
    print()
    print("goals (the verdict is on wall time; CPU time beside it, since other work shares the cores):")
    for mib, row in rows.items():
        goal = held_floor_goal(mib)
        over_floor = ratio(row.convert.seconds, row.held_floor.seconds)
        bench.verdict(over_floor <= goal, f"{mib} MiB: quendra-convert within {goal}x the held-files floor "
                      f"(wall {over_floor:.2f}x, CPU "
                      f"{ratio(row.convert.cpu_seconds, row.held_floor.cpu_seconds):.2f}x)")
    for mib, row in rows.items():
        if row.python.extrapolated:
            continue
        speedup = ratio(row.python.seconds, row.convert.seconds)
        bench.verdict(speedup >= MIN_PYTHON_OVER_CONVERT,
                      f"{mib} MiB: quendra-convert at least {MIN_PYTHON_OVER_CONVERT:.0f}x faster than the Python "
                      f"port (wall {speedup:.1f}x, CPU {ratio(row.python.cpu_seconds, row.convert.cpu_seconds):.1f}x)")
    for mib, row in rows.items():
        if mib < 100:
            continue
        rss = row.convert.peak_rss_mib
        allowed = MAX_RSS_MIB + row.records * SECTION_TABLE_BYTES_PER_RECORD / MIB
        bench.verdict(rss <= allowed, f"{mib} MiB: quendra-convert peak RSS at most {MAX_RSS_MIB:.0f} MiB + "
                      f"{SECTION_TABLE_BYTES_PER_RECORD} bytes a record for the section names "
                      f"({allowed:.1f} MiB; {rss:.1f} MiB)")
    for small, large, wall_ratio, cpu_ratio in linearity:
        bench.verdict(wall_ratio <= MAX_TIME_RATIO_AT_10X, f"{small}->{large} MiB: 10x input takes at most "
                      f"{MAX_TIME_RATIO_AT_10X:.0f}x time (wall {wall_ratio:.2f}x, CPU {cpu_ratio:.2f}x)")
    if parse_speed is not None:
        bench.verdict(parse_speed >= MIN_PARSE_GB_PER_S, f"parsing alone (in memory, records discarded) at least "
                      f"{MIN_PARSE_GB_PER_S:.0f} GB/s on one core ({parse_speed:.2f} GB/s)")


def parse_alone(bench, rows):
    """The parsing-alone Google Benchmark on the largest source up to 100 MiB: GB per CPU second, best of 5."""
    if not bench.args.parse_bench:
        return None
    mib = max((m for m in rows if m <= 100), default=None)
    if mib is None:
        return None
    result = subprocess.run([bench.args.parse_bench, f"--source={bench.database(mib)}", "--benchmark_format=json",
                             "--benchmark_repetitions=5"],
                            check=True, capture_output=True, text=True)
    rates = {}
    for run in json.loads(result.stdout)["benchmarks"]:
        if run.get("run_type") == "iteration":
            name = run["run_name"]
            rates[name] = max(rates.get(name, 0.0), run["bytes_per_second"] / 1e9)
    print()
    print(f"parsing alone on the {mib} MiB source (in memory, records discarded), best of 5, per CPU second:")
    for name, rate in rates.items():
        print(f"  {name:30s} {rate:6.2f} GB/s")
    return rates.get("ParseWholeSource")


def lock_cost(bench, rows):
    """The folder lock's Google Benchmark on the folder quendra-convert wrote into: ns per take and release."""
    if not bench.args.lock_bench:
        return
    repetitions = 5
    folder = bench.out_dir("convert")
    result = subprocess.run([bench.args.lock_bench, f"--folder={folder}", "--benchmark_format=json",
                             f"--benchmark_repetitions={repetitions}"],
                            check=True, capture_output=True, text=True)
    times = {}
    for run in json.loads(result.stdout)["benchmarks"]:
        if run.get("error_occurred"):
            raise SystemExit(f"{bench.args.lock_bench}, {run['run_name']}: {run.get('error_message')}")
        if run.get("run_type") == "iteration":
            if run.get("time_unit", "ns") != "ns":
                raise SystemExit(f"{bench.args.lock_bench}: times in {run['time_unit']}, not ns")
            times.setdefault(run["run_name"], []).append((run["real_time"], run["cpu_time"]))
    print()
    print(f"the folder lock, taken and released (one run of quendra-convert takes it once), in {folder.name}; "
          f"{repetitions} repetitions: the best, the median and the slowest")
    print("lock                      | best ns | median ns | max ns  | CPU ns (best)")
    print("--------------------------|---------|-----------|---------|--------------")
    for name, runs in times.items():
        walls = [wall for wall, _ in runs]
        best_cpu = min(runs)[1]
        print(f"{name:25s} | {min(walls):7.0f} | {statistics.median(walls):9.0f} | {max(walls):7.0f} | "
              f"{best_cpu:13.0f}")
    smallest = min(rows)
    slowest_take = max(max(wall for wall, _ in runs) for runs in times.values())
    print(f"the slowest take + release ({slowest_take / 1000:.1f} us) against the {smallest} MiB conversion's best "
          f"wall time: {slowest_take / 1e9 / rows[smallest].convert.seconds * 100:.3f}%")


def run_replace(bench):
    """replace.py: --replace of the small source over the region files of the larger one."""
    source = bench.database(REPLACE_SOURCE_MIB)
    regions_from = bench.database(REPLACE_REGIONS_FROM_MIB)
    print()
    print(f"--replace of the {REPLACE_SOURCE_MIB} MiB source over the region files the {REPLACE_REGIONS_FROM_MIB} "
          "MiB source makes, against a plain conversion of it into copies of the same files (replace.py):")
    subprocess.run([sys.executable, str(REPLACE_BENCH), "--convert", bench.args.convert,
                    "--measure", bench.args.measure, "--source", str(source), "--regions-from", str(regions_from),
                    "--data", str(bench.scratch), "--runs", str(bench.args.runs)], check=True)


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
    python_sizes = bench.file_sizes("python")
    for floor in ("parse_floor", "io_floor", "held_floor"):
        bench.run_once(floor, source)
        bench.check(python_sizes == bench.file_sizes(floor),
                    f"{floor} writes the same file sizes as the Python port: {bench.file_sizes(floor)} "
                    f"vs {python_sizes}")
    if bench.args.convert:
        bench.run_once("convert", source)
        bench.check_python_identical(f"{bench.args.cross_check_mib} MiB")
        bench.check_examples()
    return 1 if bench.failures else 0


def parse_args(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--convert", help="the quendra-convert executable")
    parser.add_argument("--before", help="an older quendra-convert that takes its turns beside --convert")
    parser.add_argument("--parse-floor", required=True, help="the parsing floor executable")
    parser.add_argument("--io-floor", required=True,
                        help="the I/O floor executable (per record; held files with --held)")
    parser.add_argument("--parse-bench", help="the parsing-alone Google Benchmark executable")
    parser.add_argument("--lock-bench", help="the folder lock's Google Benchmark executable")
    parser.add_argument("--gen", required=True, help="the source generator executable")
    parser.add_argument("--measure", required=True, help="the measuring launcher executable")
    parser.add_argument("--data", required=True, help="cache of sources and scratch output directories")
    parser.add_argument("--scratch", help="where the region files are written (default: --data)")
    parser.add_argument("--examples", default=str(HERE.parent.parent / "examples"),
                        help="directory of example sources to compare the converters on")
    parser.add_argument("--sizes", default="10,100,1000", help="source sizes in MiB, comma-separated")
    parser.add_argument("--python-up-to", type=int, default=100,
                        help="largest size in MiB the Python port runs on; above it its time is extrapolated")
    parser.add_argument("--runs", type=int, default=5,
                        help="runs per program and size, the programs taking turns; the best time counts")
    parser.add_argument("--no-hostile", action="store_true", help="skip the hostile sources")
    parser.add_argument("--no-replace", action="store_true",
                        help=f"skip --replace of the {REPLACE_SOURCE_MIB} MiB source over the region files of the "
                             f"{REPLACE_REGIONS_FROM_MIB} MiB one")
    parser.add_argument("--cross-check", action="store_true", help="only check that the programs agree")
    parser.add_argument("--cross-check-mib", type=int, default=2)
    args = parser.parse_args(argv)
    if not args.cross_check and not args.convert:
        parser.error("--convert is needed for measuring")
    for program in ("convert", "before", "parse_floor", "io_floor", "parse_bench", "lock_bench", "gen", "measure"):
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
    print_main_table(rows, bench.args.runs)
    parse_speed = parse_alone(bench, rows)
    lock_cost(bench, rows)
    linearity = print_linearity(rows)
    print_goals(bench, rows, linearity, parse_speed)
    if not bench.args.no_replace:
        run_replace(bench)
    if not bench.args.no_hostile:
        run_hostile(bench)
    return 1 if bench.failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

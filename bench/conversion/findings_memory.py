#!/usr/bin/env python3
"""Peak memory of quendra-convert on sources full of findings.

    findings_memory.py --measure BIN --convert BIN [--convert BIN2 ...] [--count N] [--data DIR]

Generates (once, in DIR) two sources of N items each (ten million by
default): one game of N cheats that all hold "?" (N dropped cheats), and
N games without cheats; and a 100 MiB source of 400 dropped cheats whose
titles are 256 KiB long. Converts each with every given quendra-convert into
a scratch folder, as a conversion, as a quiet one (-q) and as --check (which
lists every finding as it finds it), through the benchmark's launcher
(conversion_measure, so that the peak RSS is the program's own, not this
interpreter's), and prints wall time, CPU time and peak RSS: the kept
findings are bounded and hold shortened titles, and --check keeps none, so
memory stays flat whatever N is and however long the titles are.
"""

import argparse
import shutil
import subprocess
import tempfile
from pathlib import Path


def write_repeated(path, head, make_piece, count):
    with open(path, "wb") as out:
        out.write(head)
        batch = []
        for i in range(count):
            batch.append(make_piece(i))
            if len(batch) == 100_000:
                out.write(b"".join(batch))
                batch.clear()
        out.write(b"".join(batch))
        out.write(b".end\r\n")


def sources(data, count):
    data.mkdir(parents=True, exist_ok=True)
    dropped = data / f"dropped-cheats-{count}.inf"
    if not dropped.exists():
        write_repeated(dropped, b"#All dropped#SLUS-00001#\r\n", lambda i: b'"Level %d ?\r\n8000 00??\r\n' % i, count)
    empty = data / f"games-without-cheats-{count}.inf"
    if not empty.exists():
        write_repeated(empty, b"", lambda i: b"#Game %d#SLUS-%05d#\r\n" % (i, i % 100000), count)
    long_titles = data / "long-dropped-titles-400.inf"
    if not long_titles.exists():
        title = b"T" * (256 * 1024)
        write_repeated(long_titles, b"#Long titles#SLUS-00001#\r\n",
                       lambda i: b'"%d %s\r\n8000 00??\r\n' % (i, title), 400)
    return [("%d dropped cheats" % count, dropped), ("%d games without cheats" % count, empty),
            ("400 dropped titles of 256 KiB", long_titles)]


MODES = [("convert", []), ("convert -q", ["-q"]), ("--check", ["--check"])]


def measure(launcher, program, options, source):
    out = tempfile.mkdtemp(prefix="findings-memory-")
    try:
        line = subprocess.run([launcher, str(Path(out) / "log"), program, *options, "-o", out, str(source)],
                              check=True, capture_output=True, text=True).stdout.split()
        wall, user, system, rss_kib, code = float(line[0]), float(line[1]), float(line[2]), int(line[3]), int(line[4])
        return code, wall, user + system, rss_kib / 1024
    finally:
        shutil.rmtree(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--measure", required=True, help="the conversion_measure launcher")
    parser.add_argument("--convert", action="append", required=True, help="a quendra-convert executable")
    parser.add_argument("--count", type=int, default=10_000_000)
    parser.add_argument("--data", default="build-bench/bench-data")
    args = parser.parse_args()
    print(f"{'source':<34} | {'MiB':>6} | {'program':<40} | {'mode':<10} | exit | wall s | CPU s | peak RSS MiB")
    for name, path in sources(Path(args.data), args.count):
        mib = path.stat().st_size / 2**20
        for program in args.convert:
            for mode, options in MODES:
                code, wall, cpu, rss = measure(args.measure, program, options, path)
                print(f"{name:<34} | {mib:6.1f} | {program[-40:]:<40} | {mode:<10} | {code:4} | {wall:6.2f} | "
                      f"{cpu:5.2f} | {rss:8.1f}")


if __name__ == "__main__":
    main()

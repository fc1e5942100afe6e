#!/usr/bin/env python3
"""The command-line examples the README shows run as shown: each line of the
example block runs from the repository's root with the built programs first
on PATH (its /tmp/tisko replaced by a scratch folder), exits 0, and the
conversion writes the region files examples/expected holds, with a summary
shaped as the README's example summary.

Usage: readme_examples_test.py REPO BINDIR
"""
import filecmp
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

EXAMPLE_FOLDER = "/tmp/tisko"


def example_block(readme):
    """The indented lines after "For example, with the example database:"."""
    rest = readme.split("For example, with the example database:", 1)[1].lstrip("\n")
    lines = []
    for line in rest.splitlines():
        if not line.startswith("    "):
            break
        lines.append(line.strip())
    return lines


def summary_pattern(readme):
    """The README's example summary, its numbers and folder made wildcards."""
    example = re.search(r"^    (\d+ records appended in .*)$", readme, re.M).group(1)
    folder = re.search(r" in (\S+):", example).group(1)
    pattern = re.escape(example).replace(re.escape(folder), ".+")
    return re.compile("^" + re.sub(r"\d+", r"\\d+", pattern) + "$")


def main():
    repo = Path(sys.argv[1]).resolve()
    bindir = Path(sys.argv[2]).resolve()
    readme = (repo / "README.md").read_text()
    commands = example_block(readme)
    problems = []
    if not any("--help" in c for c in commands) or not any("--check" in c for c in commands) \
            or not any(EXAMPLE_FOLDER in c and "--check" not in c for c in commands):
        problems.append(f"the README's examples lack --help, --check or a conversion: {commands}")

    env = dict(os.environ, PATH=f"{bindir}{os.pathsep}{os.environ['PATH']}", LC_ALL="C")
    with tempfile.TemporaryDirectory() as scratch:
        out = Path(scratch) / "tisko"
        # A copy that appends beside itself must not touch the build: the
        # examples name their folder, or convert nothing.
        for command in commands:
            shown = command
            command = command.replace(EXAMPLE_FOLDER, str(out))
            run = subprocess.run(["bash", "-c", command], cwd=repo, env=env, capture_output=True, text=True)
            print(f"$ {shown}  -> {run.returncode}")
            if run.returncode != 0:
                problems.append(f"`{shown}` exits {run.returncode}: {run.stderr.strip()}")
                continue
            if "--check" in command and "nothing written" not in run.stdout:
                problems.append(f"`{shown}` does not say that nothing was written: {run.stdout!r}")
            if EXAMPLE_FOLDER in shown and "--check" not in shown:
                summary = run.stdout.strip().splitlines()[0] if run.stdout.strip() else ""
                if not summary_pattern(readme).match(summary):
                    problems.append(f"the summary {summary!r} is not shaped as the README's example")
        expected = repo / "examples/expected"
        for name in ("pale.dat", "jap.dat", "us.dat"):
            if not (out / name).exists():
                problems.append(f"the README's conversion wrote no {name}")
            elif not filecmp.cmp(out / name, expected / name, shallow=False):
                problems.append(f"the README's conversion wrote a {name} other than examples/expected/{name}")

    for problem in problems:
        print(problem)
    print(f"{len(commands)} README examples run, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

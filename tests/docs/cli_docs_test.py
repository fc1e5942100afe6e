#!/usr/bin/env python3
"""The README's command line part, the manual pages and `quendra-convert
--help` must agree: every option the help names is in the manual page and
in the README, each of them tells exit statuses 0, 1, 2 and 128 + a signal,
and the window's "already running" status is the one the code returns.

Usage: cli_docs_test.py REPO QUENDRA_CONVERT
"""
import re
import subprocess
import sys
from pathlib import Path


def section(text, heading):
    """The README's section under HEADING, up to the next heading of its level."""
    start = text.index(heading)
    rest = text[start + len(heading):]
    end = re.search(r"^## ", rest, re.M)
    return rest[: end.start()] if end else rest


def plain_man(text):
    """A manual page's words without roff's escapes (\\-, \\fB, \\fR, ...)."""
    text = re.sub(r"\\f[BIRP]", "", text)
    return text.replace("\\-", "-").replace("\\(lq", '"').replace("\\(rq", '"')


def man_section(text, name):
    match = re.search(r"^\.SH " + name + r"\n(.*?)(?=^\.SH |\Z)", text, re.M | re.S)
    assert match, f"no .SH {name}"
    return match.group(1)


def help_options(help_text):
    options = set()
    for line in help_text.splitlines():
        match = re.match(r"^\s+((?:-\w|--[\w-]+)(?:,\s*(?:-\w|--[\w-]+))*)", line)
        if match:
            options.update(o.strip() for o in match.group(1).split(","))
    return options


def main():
    repo = Path(sys.argv[1]).resolve()
    convert = sys.argv[2]
    problems = []

    run = subprocess.run([convert, "--help"], capture_output=True, text=True)
    if run.returncode != 0:
        problems.append(f"--help exits {run.returncode}, not 0")
    help_text = run.stdout
    options = help_options(help_text)
    if not {"-o", "--out", "--check", "--replace", "-q", "--quiet", "-h", "--help", "--version"} <= options:
        problems.append(f"--help's options were not all found (found {sorted(options)})")

    readme = (repo / "README.md").read_text()
    cli_part = section(readme, "## The command line at a glance")
    man = plain_man((repo / "packaging/man/quendra-convert.1").read_text())
    man_options = man_section(man, "OPTIONS") + man_section(man, "SYNOPSIS")
    for option in sorted(options):
        # An option stands whole: --check is not found inside --checked.
        pattern = re.compile(r"(?<![\w-])" + re.escape(option) + r"(?![\w-])")
        if not pattern.search(man_options):
            problems.append(f"{option} (in --help) is not in quendra-convert.1's OPTIONS")
        if not pattern.search(cli_part):
            problems.append(f"{option} (in --help) is not in the README's command line part")

    # Exit statuses: 0, 1, 2 and 128 + the signal, in each of the three.
    exit_help = help_text[help_text.index("Exit status"):]
    for code in ("0", "1", "2"):
        if not re.search(r"(?<![\d+])" + code + r" \w", exit_help):
            problems.append(f"--help does not describe exit status {code}")
        if not re.search(r"^\| " + code + r" \|", cli_part, re.M):
            problems.append(f"the README's command line part does not describe exit status {code}")
        if not re.search(r"^\.B " + code + r"\n", man_section(man, "EXIT STATUS"), re.M):
            problems.append(f"quendra-convert.1 does not describe exit status {code}")
    if "128 + the signal" not in exit_help:
        problems.append("--help does not describe 128 + the signal")
    if not re.search(r"^\| 128 \+ signal \|.*SIGINT \(130\).*SIGTERM \(143\).*SIGHUP \(129\)", cli_part, re.M):
        problems.append("the README does not describe 128 + the signal (130, 143, 129)")
    if not re.search(r"^\.B 129, 130, 143\n", man_section(man, "EXIT STATUS"), re.M):
        problems.append("quendra-convert.1 does not describe 129, 130 and 143")

    # A second window: the status the code returns, told by the README and quendra.1.
    code = re.search(r"kExitAlreadyRunning = (\d+);", (repo / "ui/qt/main.cpp").read_text())
    if not code:
        problems.append("ui/qt/main.cpp no longer names kExitAlreadyRunning")
    else:
        status = code.group(1)
        window = section(readme, "## The window")
        if f"exits with status {status}" not in window:
            problems.append(f"the README's window part does not say a second quendra FILE exits {status}")
        printed = "not opened: Quendra is already running (one copy at a time)"
        if printed not in window or printed not in (repo / "ui/qt/main.cpp").read_text():
            problems.append("the README and ui/qt/main.cpp differ on what a second quendra FILE prints")
        quendra_man = plain_man((repo / "packaging/man/quendra.1").read_text())
        if f"status {status}" not in quendra_man or f"{status} when another copy runs" not in quendra_man:
            problems.append(f"quendra.1 does not say a second quendra FILE exits {status}")

    for problem in problems:
        print(problem)
    print(f"{len(options)} options and the exit statuses compared, {len(problems)} disagreements")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

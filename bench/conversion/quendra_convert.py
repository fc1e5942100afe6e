#!/usr/bin/env python3
"""A line-by-line Python port of quendra-convert, the yardstick for its speed.

    quendra_convert.py [-o DIR | --out DIR] SOURCE

Reads SOURCE and appends one record per complete game to pale.dat, jap.dat
or us.dat in DIR (the current directory by default), opening and closing the
region file for every record, exactly as quendra-convert does. The region
files it writes are byte-identical to quendra-convert's.
"""

import argparse
import os
import sys

CRLF = b"\r\n"
INT32_MAX = 2**31 - 1
CODE_STARTS = frozenset(b"0123456789ABCDEF")
BLOCK_SIZE = 1 << 20

# Characters 3 and 4 of the serial choose the region file and its type line.
REGIONS = {b"ES": (b"pale.dat", b"t=PAL"), b"PS": (b"jap.dat", b"t=JAP")}
OTHER_REGION = (b"us.dat", b"t=US")


class RunFailure(Exception):
    pass


def source_lines(path):
    """Yields the raw lines of a file: a line ends at CR LF or at a CR alone."""
    with open(path, "rb") as source:
        pending = b""
        skip_lf = False
        while True:
            block = source.read(BLOCK_SIZE)
            if not block:
                break
            if skip_lf and block.startswith(b"\n"):
                block = block[1:]
            skip_lf = block.endswith(b"\r")
            parts = block.split(b"\r")
            parts[0] = pending + parts[0]
            for index in range(1, len(parts)):
                if parts[index].startswith(b"\n"):
                    parts[index] = parts[index][1:]
            pending = parts.pop()
            yield from parts
        if pending:
            yield pending


def parse_game_header(line):
    """Splits "#name#serial#..." into (name, serial); serial is None without a second "#"."""
    first = line.find(b"#", 1)
    if first < 0:
        return line[1:], None
    second = line.find(b"#", first + 1)
    serial = line[first + 1:] if second < 0 else line[first + 1:second]
    return line[1:first], serial


def section_line(serial):
    return b"[" + serial[0:4] + b"_" + serial[5:8] + b"." + serial[8:10] + b"]"


def write_game_record(app_dir, game_serial, game_name, cheat_count, cheat_lines):
    file_name, type_line = REGIONS.get(game_serial[2:4], OTHER_REGION)
    record = b"".join((
        section_line(game_serial), CRLF,
        type_line, CRLF,
        b"n=", game_name, CRLF,
        b"c=", str(cheat_count).encode(), CRLF,
        cheat_lines, CRLF,
        CRLF,
    ))
    with open(os.path.join(app_dir, os.fsdecode(file_name)), "ab") as region:
        region.write(record)


class Conversion:
    def __init__(self, app_dir):
        self.app_dir = app_dir
        self.line_number = 0
        self.game_name = b""
        self.game_serial = b""
        self.cheat_lines = bytearray()
        self.cheat_count = 0
        self.awaiting_first_code = False
        self.skip_cheat = False
        # The current cheat: where it starts in the block, the count before
        # its title, and whether its own title or codes hold a "?".
        self.cheat_start = 0
        self.count_before_cheat = 0
        self.cheat_holds_question = False
        self.records = 0

    def take_line(self, raw):
        if self.line_number == INT32_MAX:
            raise RunFailure("line count exceeds the 32-bit range")
        self.line_number += 1
        line = raw.strip(b" ")
        if not line:
            return
        if line == b".end":
            line = b"#"
        first = line[0]
        if first == 0x23:  # "#"
            self.header_step(line)
        elif first == 0x22:  # '"'
            self.title_step(line)
        elif first in CODE_STARTS:
            self.code_step(line)

    def header_step(self, line):
        if self.game_serial and self.cheat_lines:
            write_game_record(self.app_dir, self.game_serial, self.game_name,
                              self.cheat_count, bytes(self.cheat_lines))
            self.records += 1
        name, serial = parse_game_header(line)
        self.game_name = name
        self.game_serial = serial if serial is not None else b""
        self.cheat_lines = bytearray()
        self.cheat_count = 0
        self.awaiting_first_code = True
        self.skip_cheat = False
        self.cheat_start = 0
        self.count_before_cheat = 0
        self.cheat_holds_question = False

    def title_step(self, line):
        self.cheat_start = len(self.cheat_lines)
        self.count_before_cheat = self.cheat_count
        if self.cheat_lines:
            self.cheat_lines += CRLF
        if self.cheat_count == INT32_MAX:
            raise RunFailure("cheat count exceeds the 32-bit range")
        self.cheat_count += 1
        title = line[1:]
        self.cheat_lines += b"d%d=%s\r\n" % (self.cheat_count, title)
        self.awaiting_first_code = True
        self.skip_cheat = False
        self.cheat_holds_question = b"?" in title

    def code_step(self, line):
        if self.skip_cheat:
            return
        if self.awaiting_first_code:
            self.awaiting_first_code = False
            self.cheat_lines += b"c%d=%s" % (self.cheat_count, line)
        else:
            self.cheat_lines += b"," + line
        if b"?" in line:
            self.cheat_holds_question = True
        if self.cheat_holds_question:
            self.drop_current_cheat()

    def drop_current_cheat(self):
        self.skip_cheat = True
        del self.cheat_lines[self.cheat_start:]
        self.cheat_count = self.count_before_cheat


def main(argv):
    parser = argparse.ArgumentParser(prog="quendra_convert.py")
    parser.add_argument("-o", "--out", default=".", help="directory of the region files")
    parser.add_argument("source")
    args = parser.parse_args(argv)
    if not os.path.isfile(args.source) or os.path.getsize(args.source) == 0:
        print(f"quendra_convert.py: no usable source: {args.source}", file=sys.stderr)
        return 2
    run = Conversion(args.out)
    try:
        for raw in source_lines(args.source):
            run.take_line(raw)
    except (OSError, RunFailure) as failure:
        print(f"quendra_convert.py: line {run.line_number}: {failure}", file=sys.stderr)
        return 1
    print(f"{run.line_number} lines, {run.records} records")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

"""Tests of the Python port: it is the reference the benchmark compares
quendra-convert's output with, so it must get the conversion rules right."""

import os
import tempfile
import unittest

import quendra_convert as port


def crlf(*lines):
    """Lines joined and each ended by CR LF."""
    return b"".join(line + b"\r\n" for line in lines)


def convert(source, runs=1):
    """Converts source bytes; returns {region file: bytes} for the files written."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "codelist.inf")
        with open(path, "wb") as f:
            f.write(source)
        out = os.path.join(folder, "out")
        os.mkdir(out)
        for _ in range(runs):
            run = port.Conversion(out)
            for raw in port.source_lines(path):
                run.take_line(raw)
        written = {}
        for name in ("pale.dat", "jap.dat", "us.dat"):
            if os.path.exists(os.path.join(out, name)):
                with open(os.path.join(out, name), "rb") as f:
                    written[name] = f.read()
        return written


SAMPLE_RECORD = crlf(b"[ABES_012.34]", b"t=PAL", b"n=Sample Game", b"c=2",
                     b"d1=Infinite Lives", b"c1=8001A2B4 0063",
                     b"d2=Max Money", b"c2=8001C000 FFFF,8001C002 000F", b"")


class ConversionCases(unittest.TestCase):
    CASES = [
        ("a game closed by .end goes to the region of its serial",
         crlf(b"#Sample Game#ABES-01234#", b'"Infinite Lives', b"8001A2B4 0063",
              b'"Max Money', b"8001C000 FFFF", b"8001C002 000F", b".end"),
         {"pale.dat": SAMPLE_RECORD}),

        ("a game without a closing line is not written",
         crlf(b"#Sample Game#ABES-01234#", b'"Infinite Lives', b"8001A2B4 0063"),
         {}),

        ("a ? in a later code drops the whole cheat and the codes after it",
         crlf(b"#Example Game#ABUS-01234", b'"Infinite Health', b"80012345 03E7", b"",
              b'"Max Money', b"80054320 FFFF", b"80054322 000F",
              b'"Pick a Level', b"8001AAAA 0000", b"8001AAAA 00??", b"8001AAAC 0000",
              b'"Debug Menu', b"D0010000 0001", b"80010002 0001", b".end"),
         {"us.dat": crlf(b"[ABUS_012.34]", b"t=US", b"n=Example Game", b"c=3",
                         b"d1=Infinite Health", b"c1=80012345 03E7",
                         b"d2=Max Money", b"c2=80054320 FFFF,80054322 000F",
                         b"d3=Debug Menu", b"c3=D0010000 0001,80010002 0001", b"")}),

        ("a ? in a title drops that cheat at its first code",
         crlf(b"#G#ABPS-00001#", b'"Keep', b"80000000 0001", b'"Level ?', b"80000002 0002",
              b"80000004 0004", b".end"),
         {"jap.dat": crlf(b"[ABPS_000.01]", b"t=JAP", b"n=G", b"c=1",
                          b"d1=Keep", b"c1=80000000 0001", b"")}),

        ("a codeless cheat with ? stays and later cheats are kept",
         crlf(b"#G#ABUS-00001#", b'"Which ?', b'"Next', b"80000000 0001", b".end"),
         {"us.dat": crlf(b"[ABUS_000.01]", b"t=US", b"n=G", b"c=2",
                         b"d1=Which ?", b"", b"d2=Next", b"c2=80000000 0001", b"")}),

        ("a game whose only cheat is dropped writes nothing",
         crlf(b"#G#ABUS-00001#", b'"Only', b"8000000? 0001", b".end"),
         {}),

        ("a codeless last cheat ends the record with two empty lines",
         crlf(b"#G#ABUS-00001#", b'"First', b"80000000 0001", b'"Last', b".end"),
         {"us.dat": crlf(b"[ABUS_000.01]", b"t=US", b"n=G", b"c=2",
                         b"d1=First", b"c1=80000000 0001", b"d2=Last", b"", b"")}),

        ("codes before the game's first title are taken under number 0",
         crlf(b"#G#ABUS-00001#", b"80000000 0001", b"80000002 0002", b'"T', b"80000004 0004",
              b".end"),
         {"us.dat": crlf(b"[ABUS_000.01]", b"t=US", b"n=G", b"c=1",
                         b"c0=80000000 0001,80000002 0002", b"d1=T", b"c1=80000004 0004", b"")}),

        ("a ? in codes before the first title empties what they added",
         crlf(b"#G#ABUS-00001#", b"80000000 000?", b"80000002 0002", b'"T', b"80000004 0004",
              b".end"),
         {"us.dat": crlf(b"[ABUS_000.01]", b"t=US", b"n=G", b"c=1",
                         b"d1=T", b"c1=80000004 0004", b"")}),

        ("a ? cheat after codeless cheats restores the block before its title",
         crlf(b"#G#ABUS-00001#", b'"A', b'"B', b'"C ?', b"80000000 0001", b".end"),
         {"us.dat": crlf(b"[ABUS_000.01]", b"t=US", b"n=G", b"c=2",
                         b"d1=A", b"", b"d2=B", b"", b"")}),

        ("a header line without a second # drops its game",
         crlf(b"#Kept#ABUS-00001#", b'"A', b"80000000 0001", b"#No Serial", b'"B',
              b"80000000 0002", b".end"),
         {"us.dat": crlf(b"[ABUS_000.01]", b"t=US", b"n=Kept", b"c=1",
                         b"d1=A", b"c1=80000000 0001", b"")}),

        ("cheats after .end are dropped at the next header",
         crlf(b"#Kept#ABUS-00001#", b'"A', b"80000000 0001", b".end", b'"Stray',
              b"80000000 0002", b"#Next#ABUS-00002#"),
         {"us.dat": crlf(b"[ABUS_000.01]", b"t=US", b"n=Kept", b"c=1",
                         b"d1=A", b"c1=80000000 0001", b"")}),

        ("an empty serial drops the game and an empty name stays empty",
         crlf(b"#Dropped##", b'"A', b"80000000 0001", b"##ABES-00002", b'"B',
              b"80000000 0002", b".end"),
         {"pale.dat": crlf(b"[ABES_000.02]", b"t=PAL", b"n=", b"c=1",
                           b"d1=B", b"c1=80000000 0002", b"")}),
    ]

    def test_cases(self):
        for name, source, expected in self.CASES:
            with self.subTest(name):
                self.assertEqual(convert(source), expected)

    def test_a_second_run_appends_every_record_again(self):
        source = crlf(b"#Sample Game#ABES-01234#", b'"Infinite Lives', b"8001A2B4 0063",
                      b'"Max Money', b"8001C000 FFFF", b"8001C002 000F", b".end")
        self.assertEqual(convert(source, runs=2), {"pale.dat": SAMPLE_RECORD * 2})


class SerialCases(unittest.TestCase):
    # serial -> (region file, section line)
    CASES = [
        (b"ABES-01234", "pale.dat", b"[ABES_012.34]"),
        (b"ABPS-00001", "jap.dat", b"[ABPS_000.01]"),
        (b"ABes-01234", "us.dat", b"[ABes_012.34]"),
        (b"AB", "us.dat", b"[AB_.]"),
        (b"ABE", "us.dat", b"[ABE_.]"),
        (b"ABES-0123456", "pale.dat", b"[ABES_012.34]"),
        (b" ABES-01234", "us.dat", b"[ ABE_-01.23]"),
    ]

    def test_serials(self):
        for serial, region, section in self.CASES:
            with self.subTest(serial):
                written = convert(crlf(b"#G#" + serial, b'"T', b"80000000 0001", b".end"))
                self.assertEqual(list(written), [region])
                self.assertTrue(written[region].startswith(section + b"\r\n"))


class LineRuleCases(unittest.TestCase):
    def test_line_rules(self):
        # Each source holds one game whose single cheat is written as "d1=T" and
        # the code lines shown; the variations are in how the lines are formed.
        cases = [
            ("CR alone ends a line",
             b'#G#ABUS-00001#\r"T\r80000000 0001\r.end\r', b"80000000 0001"),
            ("an LF alone stays inside the line",
             b'#G#ABUS-00001#\r\n"T\r\n80000000\n0001\r\n.end', b"80000000\n0001"),
            ("the last line needs no line end",
             b'#G#ABUS-00001#\r\n"T\r\n80000000 0001\r\n.end', b"80000000 0001"),
            ("spaces are trimmed, tabs are not, and lower-case hex is ignored",
             b'#G#ABUS-00001#\r\n"T\r\n  80000000 0001  \r\n\t80000000 0002\r\n'
             b"d0000000 0003\r\n.END\r\n  .end  \r\n", b"80000000 0001"),
        ]
        for name, source, codes in cases:
            with self.subTest(name):
                self.assertEqual(convert(source)["us.dat"],
                                 crlf(b"[ABUS_000.01]", b"t=US", b"n=G", b"c=1",
                                      b"d1=T", b"c1=" + codes, b""))

    def test_lines_split_across_read_blocks(self):
        # A CR at the very end of a block, with its LF at the start of the next.
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "source.inf")
            first_line = b"x" * (port.BLOCK_SIZE - 1)
            with open(path, "wb") as f:
                f.write(first_line + b"\r\n" + b"y" * port.BLOCK_SIZE + b"\rz")
            # (length, distinct bytes) keeps a failure's message short
            summary = [(len(line), set(line)) for line in port.source_lines(path)]
            self.assertEqual(summary, [(len(first_line), {ord("x")}),
                                       (port.BLOCK_SIZE, {ord("y")}), (1, {ord("z")})])


if __name__ == "__main__":
    unittest.main()

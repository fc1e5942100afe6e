#!/usr/bin/env python3
"""Writes the seed corpus from the key store tests' fixture files.

Each seed is three length bytes (section, key, value), the section name, the
key name, the value, then the settings file's bytes."""
import pathlib

HERE = pathlib.Path(__file__).resolve().parent
FIXTURES = HERE.parent.parent / "tests" / "keystore" / "fixtures"

CALLS = [
    (b"Paths", b"Last", b"4"),
    (b"paths", b"SOURCE", b""),
    (b"Window", b"Width", b"640"),
    (b"Colors", b"Back", b"0"),
    (b"A", b"x", b"a=b"),
]


def seed(section: bytes, key: bytes, value: bytes, content: bytes) -> bytes:
    return bytes([len(section), len(key), len(value)]) + section + key + value + content


def main() -> None:
    corpus = HERE / "corpus"
    corpus.mkdir(exist_ok=True)
    for fixture in sorted(FIXTURES.glob("*.ini")):
        content = fixture.read_bytes()
        for number, call in enumerate(CALLS):
            (corpus / f"{fixture.stem}-{number}").write_bytes(seed(*call, content))


if __name__ == "__main__":
    main()

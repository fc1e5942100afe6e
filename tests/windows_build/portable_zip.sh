#!/usr/bin/env bash
# The zip unpacked into a fresh folder is a working portable copy: it holds
# both programs (when the window is built), the README and the example
# database, and quendra-convert.exe appends beside itself.
# Usage: portable_zip.sh ZIP EXPECTED_ENTRY...   (run with Wine set up)
set -euo pipefail
zip=$(realpath "$1")
shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
cmake -E tar xf "$zip"
copy=$(find . -mindepth 1 -maxdepth 1 -type d)
for entry in "$@"; do
  [ -f "$copy/$entry" ] || { echo "the zip lacks $entry" >&2; exit 1; }
done
(cd "$copy" && wine quendra-convert.exe codelist.inf >/dev/null)
for region in pale.dat jap.dat us.dat; do
  [ -s "$copy/$region" ] || { echo "no records in $region beside the program" >&2; exit 1; }
done

#!/usr/bin/env bash
# A copy of quendra-convert.exe in a folder that nobody may write, as Program
# Files is for a user. Wine runs as the Unix user and root writes anywhere,
# so the folder is made immutable. Where that is not possible the folder
# stays writable, and the test that uses it skips.
# Usage: locked_copy.sh setup|cleanup FOLDER [PROGRAM]
set -u
folder=$2
case "$1" in
  setup)
    [ -d "$folder" ] && chattr -i "$folder" 2>/dev/null
    rm -rf "$folder"
    mkdir -p "$folder"
    cp "$3" "$folder/"
    chattr +i "$folder" 2>/dev/null || echo "locked_copy.sh: cannot make $folder immutable" >&2
    ;;
  cleanup)
    chattr -i "$folder" 2>/dev/null
    rm -rf "$folder"
    ;;
esac
exit 0

#!/usr/bin/env bash
# Fails when a Windows program imports a DLL that is not part of every
# Windows 10 and 11 (a C++ runtime, libgcc or winpthread left dynamic).
# Usage: check_imports.sh PROGRAM.exe...
set -euo pipefail

system_dlls='^(kernel32|user32|gdi32|comdlg32|shell32|comctl32|advapi32|ole32|oleaut32|shlwapi|uxtheme|msvcrt|ucrtbase|api-ms-win-.*|ntdll|version|ws2_32|winmm)\.dll$'
status=0
for program in "$@"; do
  while read -r dll; do
    if ! echo "$dll" | tr 'A-Z' 'a-z' | grep -Eq "$system_dlls"; then
      echo "$(basename "$program") imports $dll, which Windows does not bring" >&2
      status=1
    fi
  done < <(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^\s*DLL Name: //p')
done
exit $status

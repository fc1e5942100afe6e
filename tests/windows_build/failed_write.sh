#!/usr/bin/env bash
# A record whose write fails part way leaves no half record behind: the
# region file is cut back to its size before that record. The failure is a
# file-size limit on the Wine process (ulimit -f, with SIGXFSZ ignored), so
# the system itself refuses the rest of the write.
# Usage: failed_write.sh QUENDRA_CONVERT_EXE   (run with Wine set up)
set -euo pipefail
program=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

# The first game fits under the limit, the second (its title of 3000
# characters) does not; both go to pale.dat.
long_title=$(printf 'x%.0s' $(seq 3000))
printf '#P#SLES-00001\r\n"A\r\n1\r\n#Q#SLES-00002\r\n"%s\r\n2\r\n.end\r\n' "$long_title" > codelist.inf
printf '[SLES_000.01]\r\nt=PAL\r\nn=P\r\nc=1\r\nd1=A\r\nc1=1\r\n\r\n' > first-record

# The Wine server must not run under the limit: it is started first. When
# another test's server of the same prefix was running, that one may end
# just before the limited run, which then starts a server of its own under
# the limit that cannot run; that is Wine's failure, not the program's, and
# the run is tried again with a server started anew.
for attempt in 1 2 3; do
  wineserver -p 10 2>/dev/null || true
  rm -f pale.dat jap.dat us.dat
  status=0
  ( trap '' XFSZ; ulimit -f 2; exec wine "$program" -o 'Z:'"$scratch" codelist.inf ) >out.txt 2>err.txt || status=$?
  grep -q 'wine server failed to run\|wineserver crashed' err.txt || break
  echo "attempt $attempt: the Wine server could not run under the limit; again" >&2
  sleep 1
done

fail() { echo "$1" >&2; echo "stderr: $(cat err.txt)" >&2; exit 1; }
[ "$status" -eq 1 ] || fail "exit status $status, not 1"
grep -q 'line 7: cannot write' err.txt || fail "the failure does not name line 7 and the write"
cmp -s pale.dat first-record || fail "pale.dat is not exactly the first record: $(wc -c < pale.dat) bytes"
echo "pale.dat kept its $(wc -c < pale.dat) bytes; $(cat err.txt)"

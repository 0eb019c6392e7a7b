#!/usr/bin/env bash
# `tmsim run --start N` at both edges of the tape: cells 1 and 1000 are taken
# and the run begins there; one beyond either edge is refused (the unit tests
# hold the message).
set -uo pipefail
BIN=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# State 0 marks the cell under the head, state 1 stays on the mark: the run
# ends in two steps where it began.
printf 'Alphabet= "_1                   "\r\nStelle= 40\r\nEingabe= ""\r\nTabelle\r\n' > "$work/mark.tur"
printf '      "_"        "1"   \r\n' >> "$work/mark.tur"
printf ' 0 ("1", 1,N) ("1", 0,-) \r\n 1 ("_", 0,-) ("1", 1,N) \r\n' >> "$work/mark.tur"

for start in 1 1000; do
  out=$("$BIN/tmsim" run "$work/mark" --start "$start" 2>&1)
  rc=$?
  expected=$(printf 'Das Programm ist erfolgreich in eine Endlosschleife geraten!\nSchritte: 2\nZustand: 1\nKopf: %s\nBand: "1"' "$start")
  [ "$rc" -eq 0 ] || { echo "FAIL: --start $start: exit code $rc: $out"; exit 1; }
  [ "$out" == "$expected" ] || { echo "FAIL: --start $start printed:"; echo "$out"; exit 1; }
done
for start in 0 1001; do
  "$BIN/tmsim" run "$work/mark" --start "$start" > /dev/null 2>&1
  rc=$?
  [ "$rc" -eq 2 ] || { echo "FAIL: --start $start: exit code $rc, not 2"; exit 1; }
done
echo "PASS: start_edges_test.sh"

#!/usr/bin/env bash
# Without a terminal to read keys from, the program ends at once with a
# run-time error report and a non-zero exit code.
set -uo pipefail
BIN=$1
for input in /dev/null /dev/zero; do
  err=$(timeout 5 "$BIN/tmsim" < "$input" 2>&1 > /dev/null)
  rc=$?
  [ "$rc" -eq 104 ] || { echo "FAIL: exit code $rc with input $input"; exit 1; }
  echo "$err" | grep -q 'Laufzeitfehler 104' || { echo "FAIL: no run-time error report: $err"; exit 1; }
done
echo "PASS: no_terminal_test.sh"

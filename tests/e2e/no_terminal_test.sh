#!/usr/bin/env bash
# Without a terminal to read keys from, or one to draw on, the program ends at
# once with a run-time error report that says which one is missing, and exit
# code 104.
set -uo pipefail
BIN=$1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
expect() { # EXIT-CODE MESSAGE WHAT
  [ "$1" -eq 104 ] || { echo "FAIL: exit code $1 $3"; exit 1; }
  grep -qF "$2" <<< "$err" || { echo "FAIL: not \"$2\" $3: $err"; exit 1; }
}
for input in /dev/null /dev/zero; do
  err=$(timeout 5 "$BIN/tmsim" < "$input" 2>&1 > /dev/null)
  expect $? "Laufzeitfehler 104: tmsim braucht ein Terminal für die Tasten (Standardeingabe)" "with input $input"
done
# Keys from a terminal (script's), the screen into a file.
command -v script > /dev/null || { echo "FAIL: script (util-linux) is missing"; exit 1; }
timeout 5 script -qec "'$BIN/tmsim' > '$WORK/out' 2> '$WORK/err'" /dev/null < /dev/null > /dev/null
rc=$?
err=$(cat "$WORK/err")
expect $rc "Laufzeitfehler 104: tmsim braucht ein Terminal für die Ausgabe (Standardausgabe)" "with output to a file"
[ -s "$WORK/out" ] && { echo "FAIL: the editor drew into the file: $(head -c 200 "$WORK/out")"; exit 1; }
echo "PASS: no_terminal_test.sh"

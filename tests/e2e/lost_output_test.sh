#!/usr/bin/env bash
# Output that cannot be written is never a success: a full disk and a closed
# standard output both end with a German message and exit code 2.
set -uo pipefail
BIN=$1
SRC=$2
commands=(
  "run $SRC/../examples/busy_beaver_3"
  "run $SRC/../examples/busy_beaver_3 --trace"
  "check --json --cases $SRC/../examples/binary_increment.cases $SRC/../examples/binary_increment"
  "check --csv --against $SRC/grading/inc/model $SRC/grading/inc/model"
  "--version"
)
for command in "${commands[@]}"; do
  for target in full closed; do
    # shellcheck disable=SC2086
    if [ "$target" = full ]; then
      err=$("$BIN/tmsim" $command 2>&1 > /dev/full)
    else
      err=$("$BIN/tmsim" $command 2>&1 >&-)
    fi
    rc=$?
    [ "$rc" -eq 2 ] || { echo "FAIL: tmsim $command to $target: exit $rc"; exit 1; }
    echo "$err" | grep -q 'Die Ausgabe konnte nicht geschrieben werden' ||
      { echo "FAIL: tmsim $command to $target: no message: $err"; exit 1; }
  done
done
echo "PASS: lost_output_test.sh"

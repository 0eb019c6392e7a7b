#!/usr/bin/env bash
# The function length check on a made-up tree: 60 lines pass, 61 fail and are
# named by file, line and length, and an entry of the allowed list lets one
# through.
set -euo pipefail
check="$(cd "$(dirname "$0")/../.." && pwd)/scripts/check_function_length.sh"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/src/machine"
# A function of LINES lines in all, named NAME.
function_of() {
  echo "int $1(int x) {"
  for ((i = 0; i < $2 - 2; i++)); do echo "  x += $i;"; done
  echo "}"
}
{
  echo "// text"
  function_of fits 60
  echo "struct S {"
  function_of member 12
  echo "};"
} > "$tree/src/machine/ok.cpp"
: > "$tree/none.txt"
"$check" "$tree" "$tree/none.txt" || { echo "FAIL: functions of 60 lines were refused"; exit 1; }

{
  echo "namespace n {"
  function_of small 3
  function_of tooLong 61
  echo "}"
} > "$tree/src/machine/long.h"
if out=$("$check" "$tree" "$tree/none.txt"); then
  echo "FAIL: a function of 61 lines passed"
  exit 1
fi
grep -qx 'src/machine/long.h:5: tooLong is 61 lines long (at most 60)' <<< "$out" ||
  { echo "FAIL: the long function is not named: $out"; exit 1; }
[ "$(wc -l <<< "$out")" -eq 1 ] || { echo "FAIL: more than the long function named: $out"; exit 1; }

printf '# for now\nsrc/machine/long.h tooLong\nsrc/machine/ok.cpp fits\n' > "$tree/allowed.txt"
out=$("$check" "$tree" "$tree/allowed.txt") || { echo "FAIL: the allowed list was ignored: $out"; exit 1; }
grep -q 'note: src/machine/ok.cpp fits is no longer over 60' <<< "$out" ||
  { echo "FAIL: an entry that is not needed is not noted: $out"; exit 1; }
echo ok

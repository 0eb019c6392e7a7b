#!/usr/bin/env bash
# check --shard I/N: the slices of one class, joined as the README shows,
# are the report of one run; cases read from standard input.
set -euo pipefail
BIN_DIR=$1
SRC_DIR=$2
tmsim=$BIN_DIR/tmsim
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$SRC_DIR/.."
g=tests/grading/eq
files=($g/model $g/s1_fromright $g/w_tape $g/w_missing $g/w_cycle $g/w_always_n absent)
common=(--against $g/model --up-to 5 --max-steps 5000 -j 2)

exec 3>&2 2> "$WORK/stderr"
set +e
"$tmsim" check "${common[@]}" --csv --summary "${files[@]}" > "$WORK/one.csv"
"$tmsim" check "${common[@]}" --json "${files[@]}" > "$WORK/one.json"
for i in 1 2 3; do
  header=()
  [ "$i" -gt 1 ] && header=(--no-header)
  "$tmsim" check "${common[@]}" --csv --summary "${header[@]}" --shard $i/3 "${files[@]}" >> "$WORK/joined.csv"
  "$tmsim" check "${common[@]}" --json --shard $i/3 "${files[@]}" > "$WORK/part$i.json"
  "$tmsim" check "${common[@]}" --shard $i/3 "${files[@]}" > "$WORK/part$i.txt"
done
set -e
exec 2>&3
cmp -s "$WORK/one.csv" "$WORK/joined.csv" || fail "joined CSV differs: $(diff "$WORK/one.csv" "$WORK/joined.csv")"
[ "$(grep -c . "$WORK/one.csv")" -eq 8 ] || fail "one CSV line per file and a header: $(cat "$WORK/one.csv")"
# The README's line.
jq -s '.[0] + {files: (map(.files) | add), total_files: (map(.total_files) | add),
  passed_files: (map(.passed_files) | add), unreadable_files: (map(.unreadable_files) | add),
  passed: all(.[]; .passed)}' "$WORK"/part[123].json > "$WORK/joined.json"
cmp -s <(jq -S . "$WORK/one.json") <(jq -S . "$WORK/joined.json") || fail "joined JSON differs"
grep -q "^Gesamt: 2 von 2 Dateien bestanden; 126 von 126" "$WORK/part1.txt" || fail "a slice's totals are its own: $(cat "$WORK/part1.txt")"
grep -q "^Gesamt: 0 von 3 Dateien bestanden, 1 Datei nicht lesbar;" "$WORK/part3.txt" || fail "$(cat "$WORK/part3.txt")"

# Cases through a pipe, by "-" and by /dev/stdin, as from the file.
"$tmsim" check --cases tests/grading/eq.cases --csv $g/w_tape > "$WORK/file.csv" || true
for name in - /dev/stdin; do
  "$tmsim" check --cases "$name" --csv $g/w_tape < tests/grading/eq.cases > "$WORK/pipe.csv" || true
  cmp -s "$WORK/file.csv" "$WORK/pipe.csv" || fail "--cases $name differs from the file"
done
cat tests/grading/eq.cases | "$tmsim" check --cases - $g/model > /dev/null || fail "--cases - from a pipe"
echo "PASS: shard_test.sh"

#!/usr/bin/env bash
# Peak memory of check on a class: 100 files against the model on 797,161
# words, one file on every word up to length 18, and 20 files on a million cases, each with the text and the JSON
# report, and one student's Gradescope report on a million cases. Each line gives the peak resident memory (getrusage) and its target.
# Usage: bench/memory_bench.sh [BUILD_DIR]
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
SRC=$(cd "$(dirname "$0")/.." && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# Every kind of program but the one that runs to the step limit, which would
# only measure the limit.
students=(model s1_fromright s2_twopass w_tape w_missing w_tapeend w_cycle)
for i in $(seq 0 99); do cp "$SRC/tests/grading/eq/${students[$((i % 7))]}.tur" "$WORK/f$i.tur"; done
awk 'BEGIN { srand(1); for (i = 0; i < 1000000; i++) { w = ""; a = 0; n = int(rand() * 11);
  for (j = 0; j < n; j++) if (rand() < 0.5) { w = w "A"; a++ } else w = w "B";
  printf "\"%s\" \"%s\"\n", w, (2 * a == n ? "J" : "N") } }' > "$WORK/million.cases"

files() { for i in $(seq 0 $(($1 - 1))); do echo "$WORK/f$i.tur"; done; }
failed=0
measure() {
  local label=$1 target_mb=$2
  shift 2
  local start kb ms code=0
  start=$(date +%s%N)
  kb=$("$BUILD/tmsim_peak_rss" "$BUILD/tmsim" "$@") || code=$?
  kb=$(tail -1 <<< "$kb")
  ms=$((($(date +%s%N) - start) / 1000000))
  printf 'memory: %-44s %6d MB peak (target under %d MB), %d.%d s\n' "$label" $((kb / 1024)) "$target_mb" \
    $((ms / 1000)) $((ms % 1000 / 100))
  [ $((kb / 1024)) -lt "$target_mb" ] || failed=1
  # A run that stopped on an error measured nothing: only 0 and 1 are grades.
  if [ "$code" -gt 1 ]; then
    echo "memory: $label: tmsim exit code $code" >&2
    failed=1
  fi
}
limits=(--max-steps 1000)
mapfile -t hundred < <(files 100)
mapfile -t twenty < <(files 20)
measure "check --against, 100 files x 797161 words" 300 check --against "$SRC/tests/grading/eq/model" \
  --inputs ABX --up-to 12 "${limits[@]}" "${hundred[@]}"
measure "check --against --json, 100 files x 797161" 300 check --json --against "$SRC/tests/grading/eq/model" \
  --inputs ABX --up-to 12 "${limits[@]}" "${hundred[@]}"
measure "check --against, 1 file x 524287 words (--up-to 18)" 30 check --against "$SRC/tests/grading/inc/model" \
  --up-to 18 "$SRC/tests/grading/inc/model"
# The cases are held at a few bytes each beyond their text: three times the
# file's size and room for the program itself.
cases_mb=$(($(wc -c < "$WORK/million.cases") * 3 / 1048576 + 15))
measure "check --cases, 20 files x 1000000 cases" "$cases_mb" check --cases "$WORK/million.cases" "${limits[@]}" "${twenty[@]}"
measure "check --cases --json, 20 files x 1000000" "$cases_mb" check --json --cases "$WORK/million.cases" "${limits[@]}" \
  "${twenty[@]}"
measure "check --gradescope, 1 file x 1000000 cases" "$cases_mb" check --gradescope --cases "$WORK/million.cases" \
  "${limits[@]}" "${twenty[0]}"
exit $failed

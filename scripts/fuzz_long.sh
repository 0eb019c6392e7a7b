#!/usr/bin/env bash
# Runs each fuzz target given as "NAME BINARY ARGS..." for SECONDS on JOBS
# cores (libFuzzer's fork mode, going on after a finding), then prints per
# target the executions per second, the coverage and the findings. Exits
# non-zero when any target found something.
# Usage: fuzz_long.sh BUILD_DIR SECONDS JOBS "NAME BINARY ARGS..."...
set -euo pipefail
build=$(realpath "$1")
seconds=$2
jobs=$3
shift 3
summary=()
found=0
for target in "$@"; do
  read -r name binary args <<< "$target"
  log="$build/long-$name.log"
  artifacts="$build/long-$name"
  rm -rf "$artifacts" && mkdir -p "$artifacts"
  echo "== $name: $seconds s on $jobs jobs, log in $log"
  # shellcheck disable=SC2086 # the arguments are words
  "$binary" -fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -max_total_time="$seconds" \
    -artifact_prefix="$artifacts/" $args > "$log" 2>&1 || true
  last=$(grep -E '^#[0-9]+: cov:' "$log" | tail -1 || true)
  [ -n "$last" ] || {
    echo "$name: no statistics in $log" >&2
    tail -20 "$log" >&2
    exit 1
  }
  execs=${last%%:*}
  rate=$(sed -E 's/.* exec\/s:? ([0-9]+).*/\1/' <<< "$last")
  faults=$(sed -E 's/.* oom\/timeout\/crash: ([0-9\/]+).*/\1/' <<< "$last")
  # Edges and features of the corpus as it now stands, read once by a single
  # process: the figures a plain run prints (fork mode counts its own way).
  # shellcheck disable=SC2086
  inited=$("$binary" -runs=0 $args 2>&1 | grep -E '^#[0-9]+[[:space:]]+INITED' | tail -1)
  cov=$(sed -E 's/.* cov: ([0-9]+).*/\1/' <<< "$inited")
  ft=$(sed -E 's/.* ft: ([0-9]+).*/\1/' <<< "$inited")
  corp=$(sed -E 's/.* corp: ([0-9]+\/[0-9]+[a-zA-Z]*).*/\1/' <<< "$inited")
  largest=$(find "$(awk '{for (i = 1; i <= NF; ++i) if ($i !~ /^-/) {print $i; exit}}' <<< "$args")" -type f -printf '%s\n' |
    sort -n | tail -1)
  # Crashes, leaks, time-outs and running out of memory are findings; a slow
  # unit is only reported (on a busy machine any unit may be).
  files=$(find "$artifacts" -type f ! -name 'slow-unit-*' | wc -l)
  slow=$(find "$artifacts" -type f -name 'slow-unit-*' | wc -l)
  [ "$files" -gt 0 ] && found=1
  summary+=("$(printf '%-8s %11s execs %7s exec/s  cov %5s edges  ft %6s  corpus %s (largest %s bytes)  oom/timeout/crash %s  findings %s  slow %s' \
    "$name" "${execs#\#}" "$rate" "$cov" "$ft" "$corp" "${largest:-0}" "$faults" "$files" "$slow")")
done
echo
printf '%s\n' "${summary[@]}"
[ "$found" -eq 0 ] || echo "findings in $build/long-*/: keep each in tests/fuzz_regressions/ once understood"
exit "$found"

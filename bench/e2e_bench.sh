#!/usr/bin/env bash
# The counter program in the real binary inside tmux at 80x25, at full speed:
# its steps per second next to the bare step loop's.
# Usage: bench/e2e_bench.sh [BUILD_DIR] [BITS]
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
BITS=${2:-24}
WORK=$(mktemp -d)
SOCKET="tmsim-bench-$$"
TMUX_CMD=(tmux -L "$SOCKET" -f /dev/null)
trap '"${TMUX_CMD[@]}" kill-server 2>/dev/null || true; rm -rf "$WORK"' EXIT

steps=$(cd "$WORK" && "$BUILD/tmsim_bench" --counter-file counter "$BITS")
bare=$("$BUILD/tmsim_bench" --bare-rate 1 "$BITS")

screen() { "${TMUX_CMD[@]}" capture-pane -p -t bench; }
wait_for() {
  for ((i = 0; i < 6000; i++)); do
    screen | grep -q -- "$1" && return 0
    sleep 0.005
  done
  echo "timed out waiting for $1" >&2
  exit 1
}

"${TMUX_CMD[@]}" new-session -d -x 80 -y 25 -s bench -c "$WORK" "env LANG=C.UTF-8 '$BUILD/tmsim'; exec sleep 600"
wait_for ENDE
"${TMUX_CMD[@]}" send-keys -t bench l j
"${TMUX_CMD[@]}" send-keys -t bench -l counter
"${TMUX_CMD[@]}" send-keys -t bench Enter r
wait_for 'Einzelschritt'
start=$(date +%s.%N)
"${TMUX_CMD[@]}" send-keys -t bench Space
wait_for 'existiert nicht'
end=$(date +%s.%N)
"${TMUX_CMD[@]}" send-keys -t bench Enter Escape

awk -v s="$steps" -v a="$start" -v b="$end" -v bare="$bare" 'BEGIN {
  rate = s / (b - a);
  printf "tmux fast run: %d steps in %.2f s = %.0f steps/s; bare step loop %.0f steps/s; ratio %.2f\n",
         s, b - a, rate, bare, rate / bare }'

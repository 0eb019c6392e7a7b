# Helpers for end-to-end tests: the real binary in a detached tmux at 80x25.
# Usage: source lib.sh BINARY_DIR TEST_SOURCE_DIR
set -euo pipefail

E2E_BIN_DIR=$1
E2E_SRC_DIR=$2
E2E_WORK=$(mktemp -d)
E2E_SOCKET="tmsim-e2e-$$"
TMUX_CMD=(tmux -L "$E2E_SOCKET" -f /dev/null)

e2e_cleanup() {
  "${TMUX_CMD[@]}" kill-server 2>/dev/null || true
  rm -rf "$E2E_WORK"
}
trap e2e_cleanup EXIT

e2e_fail() {
  echo "FAIL: $*" >&2
  echo "--- screen ---" >&2
  e2e_screen >&2 || true
  exit 1
}

# Starts tmsim in $E2E_WORK, with the arguments given; afterwards the terminal
# settings land in stty and then its exit code in rc (a test that sees rc reads
# stty at once), and the pane stays open for capturing.
e2e_start() {
  E2E_TMSIM_ARGS=""
  [ $# -gt 0 ] && E2E_TMSIM_ARGS=$(printf " %q" "$@")
  e2e_launch 25
  e2e_wait_for 'ENDE'
}

# Starts tmsim without waiting for it, in a pane ROWS high, with the NAME=VALUE
# settings given added to its environment. The shell outlives a Ctrl-C.
e2e_launch() {
  local rows=$1 args=${E2E_TMSIM_ARGS:-}
  shift
  E2E_TMSIM_ARGS=""
  # A session of its own keeps the server up while e2e sessions come and go.
  "${TMUX_CMD[@]}" has-session -t keep 2>/dev/null || "${TMUX_CMD[@]}" new-session -d -s keep 'exec sleep 600'
  "${TMUX_CMD[@]}" new-session -d -x 80 -y "$rows" -s e2e -c "$E2E_WORK" \
    "trap : INT; env LANG=C.UTF-8 $* '$E2E_BIN_DIR/tmsim'$args; code=\$?; stty -a > stty; echo \$code > rc; exec sleep 600"
}

# Ends the e2e session, for a test that starts tmsim more than once.
e2e_stop() {
  "${TMUX_CMD[@]}" kill-session -t e2e 2>/dev/null || true
  rm -f "$E2E_WORK/rc" "$E2E_WORK/stty"
}

e2e_keys() { "${TMUX_CMD[@]}" send-keys -t e2e "$@"; }
# Literal text, without key-name lookup.
e2e_type() { "${TMUX_CMD[@]}" send-keys -t e2e -l "$1"; }

e2e_screen() { "${TMUX_CMD[@]}" capture-pane -p -t e2e; }

# The screen in the golden format, text and inverse mask.
e2e_golden_screen() {
  "${TMUX_CMD[@]}" capture-pane -e -p -N -t e2e | "$E2E_BIN_DIR/tmsim_screen_capture"
}

# Budgets are seconds of wall time, so that a slow machine (or a sanitizer
# build) gets the same time as a fast one rather than the same number of looks.
E2E_BUDGET=${E2E_BUDGET:-10}

# True once COMMAND succeeds, looking every 50 ms; false when SECONDS passed.
e2e_poll() {
  local seconds=$1
  shift
  local deadline=$((${EPOCHREALTIME/./} + seconds * 1000000))
  until "$@"; do
    ((${EPOCHREALTIME/./} < deadline)) || return 1
    sleep 0.05
  done
}

e2e_shows() { e2e_screen | grep -q -- "$1"; }
e2e_shows_not() { ! e2e_shows "$1"; }
e2e_is_golden() { diff -q <(e2e_golden_screen) "$1" > /dev/null; }
e2e_ended() { [ -s "$E2E_WORK/rc" ]; }

# PATTERN on the screen within SECONDS (default E2E_BUDGET).
e2e_wait_for() {
  e2e_poll "${2:-$E2E_BUDGET}" e2e_shows "$1" || e2e_fail "timed out waiting for: $1"
}

e2e_wait_gone() {
  e2e_poll "${2:-$E2E_BUDGET}" e2e_shows_not "$1" || e2e_fail "timed out waiting for the end of: $1"
}

# The screen is the golden one, text and inverse mask, within the budget.
e2e_expect_golden() {
  local name=$1 golden="$E2E_SRC_DIR/golden/$1.txt"
  e2e_poll "${2:-$E2E_BUDGET}" e2e_is_golden "$golden" && return 0
  e2e_golden_screen > "$golden.e2e.actual"
  diff "$golden.e2e.actual" "$golden" >&2 || true
  e2e_fail "screen differs from golden $name"
}

e2e_wait_exit() {
  e2e_poll "${1:-$E2E_BUDGET}" e2e_ended || e2e_fail "tmsim did not end"
}

e2e_expect_exit() {
  e2e_wait_exit
  local rc
  rc=$(cat "$E2E_WORK/rc")
  [ "$rc" == "$1" ] || e2e_fail "exit code $rc, expected $1"
}

# Canonical mode, echo and a visible cursor after the program ended.
e2e_expect_sane_terminal() {
  grep -qw -- '-icanon' "$E2E_WORK/stty" && e2e_fail "terminal left without canonical mode"
  grep -qw -- '-echo' "$E2E_WORK/stty" && e2e_fail "terminal left without echo"
  grep -qw 'icanon' "$E2E_WORK/stty" || e2e_fail "no stty output"
  local alt
  alt=$("${TMUX_CMD[@]}" display -p -t e2e '#{alternate_on},#{cursor_flag}')
  [ "$alt" == "0,1" ] || e2e_fail "alternate screen or hidden cursor left behind ($alt)"
}

e2e_pass() { echo "PASS: $(basename "$0")"; }

# Presses the keys of tests/scripts/NAME.keys, which a headless test presses too.
e2e_script() {
  local line keys
  while IFS= read -r line; do
    [[ -z "$line" || "$line" == \#* ]] && continue
    read -ra keys <<< "$line"
    e2e_keys "${keys[@]}"
  done < "$E2E_SRC_DIR/scripts/$1.keys"
}

# The pid of tmsim itself, the child of the pane's shell.
e2e_pid() {
  local shell
  shell=$("${TMUX_CMD[@]}" display -p -t e2e '#{pane_pid}')
  pgrep -P "$shell" | head -1
}

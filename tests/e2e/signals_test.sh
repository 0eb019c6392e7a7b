#!/usr/bin/env bash
# Each signal ends the program and leaves the terminal usable: canonical mode,
# echo, the normal screen and a visible cursor.
source "$(dirname "$0")/lib.sh" "$@"

for sig in INT TERM HUP QUIT SEGV; do
  rm -f "$E2E_WORK/rc" "$E2E_WORK/stty"
  "${TMUX_CMD[@]}" kill-session -t e2e 2>/dev/null || true
  e2e_start
  e2e_keys Down Right
  e2e_expect_golden start_cursor_1_1
  kill -s "$sig" "$(e2e_pid)"
  e2e_wait_exit
  rc=$(cat "$E2E_WORK/rc")
  [ "$rc" -gt 128 ] || e2e_fail "SIG$sig: exit code $rc"
  e2e_expect_sane_terminal
  echo "SIG$sig: exit code $rc, terminal restored"
done
e2e_pass

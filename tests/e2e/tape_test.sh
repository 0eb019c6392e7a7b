#!/usr/bin/env bash
# Esc in the tape editor ends the program with exit code 0, after the start
# position was recomputed and the strip redrawn.
source "$(dirname "$0")/lib.sh" "$@"

e2e_start
e2e_script tape_typing
e2e_expect_golden tape_e2e_typing
e2e_keys Escape
e2e_expect_exit 0
e2e_expect_sane_terminal
"${TMUX_CMD[@]}" capture-pane -p -S - -t e2e | grep -v '^$' | tail -3 > "$E2E_WORK/after"
sed -n '24,25p' "$E2E_SRC_DIR/golden/tape_e2e_esc.txt" | sed 's/ *$//' > "$E2E_WORK/expected"
tail -2 "$E2E_WORK/after" | diff - "$E2E_WORK/expected" || e2e_fail "strip not redrawn on leaving"
e2e_pass

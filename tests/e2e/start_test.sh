#!/usr/bin/env bash
# The editor starts in a real terminal, the arrows move the highlight, Esc ends
# with exit code 0, the terminal works again and the last drawing stays.
source "$(dirname "$0")/lib.sh" "$@"

e2e_start
e2e_expect_golden start
e2e_keys Down Right
e2e_expect_golden start_cursor_1_1
e2e_keys Up Up
e2e_expect_golden start_cursor_header_1
e2e_keys Down Left Escape
e2e_expect_exit 0
e2e_expect_sane_terminal
# The final drawing is printed to the normal screen and stays there.
"${TMUX_CMD[@]}" capture-pane -p -S - -t e2e | grep -v '^$' | tail -25 > "$E2E_WORK/after"
head -25 "$E2E_SRC_DIR/golden/start.txt" | sed 's/ *$//' | grep -v '^$' > "$E2E_WORK/expected"
diff "$E2E_WORK/after" "$E2E_WORK/expected" || e2e_fail "last drawing not left on the screen"
e2e_pass

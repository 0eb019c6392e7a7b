#!/usr/bin/env bash
# The run explorer in the real terminal: the golden screens of the headless
# test, a search cancelled with Esc, and the terminal given back on Esc.
source "$(dirname "$0")/lib.sh" "$@"

cp "$E2E_SRC_DIR/cli/counter.tur" "$E2E_WORK/"
E2E_TMSIM_ARGS=" explore counter.tur"
e2e_launch 25
e2e_wait_for 'Schritte: 0 '
e2e_expect_golden explore_start
e2e_type g40
e2e_keys Enter
e2e_wait_for 'Schritte: 40 '
e2e_expect_golden explore_step_40
e2e_keys End
e2e_wait_for 'existiert nicht'
e2e_expect_golden explore_end
e2e_keys Left
e2e_wait_for 'Schritte: 262141 '
e2e_keys C-Left
e2e_wait_for 'Schritte: 262124 '
e2e_keys Home
e2e_expect_golden explore_start
# Backward to a state the counter never takes: none before, so the start.
e2e_keys End
e2e_wait_for 'existiert nicht'
e2e_type v7
e2e_keys Enter
e2e_wait_for 'Nicht gefunden'
e2e_wait_for 'Schritte: 0 '
e2e_keys Escape
e2e_expect_exit 0
e2e_expect_sane_terminal

# The example the page's test explores: the same screens.
e2e_stop
cp "$E2E_SRC_DIR/../examples/binary_increment.tur" "$E2E_WORK/"
E2E_TMSIM_ARGS=" explore binary_increment"
e2e_launch 25
e2e_expect_golden explore_increment_start
e2e_keys End
e2e_expect_golden explore_increment_end
e2e_keys Escape
e2e_expect_exit 0

# Forward to it on a run of 10^12 steps: the search goes on until Esc
# cancels it, and the explorer stays where it was.
e2e_stop
cp "$E2E_SRC_DIR/fixtures/counter_38.tur" "$E2E_WORK/"
E2E_TMSIM_ARGS=" explore --max-steps 0 counter_38.tur"
e2e_launch 25
e2e_wait_for 'Schritte: 0 '
e2e_keys Right
e2e_wait_for 'Schritte: 1 '
e2e_type b7
e2e_keys Enter
e2e_wait_for 'Suche vorw'
e2e_keys Escape
e2e_wait_for 'Suche abgebrochen'
e2e_wait_for 'Schritte: 1 '
e2e_keys Escape
e2e_expect_exit 0
e2e_pass

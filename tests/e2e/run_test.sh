#!/usr/bin/env bash
# A run in the real terminal: single steps, then full speed, the outcome, Enter,
# and the editor back with the tape restored.
source "$(dirname "$0")/lib.sh" "$@"

e2e_start
e2e_script run_program
e2e_keys r
e2e_wait_for Einzelschritt
e2e_keys s s Space
e2e_wait_for 'existiert nicht'
e2e_expect_golden run_e2e_end
e2e_keys Enter
e2e_wait_for ENDE
e2e_expect_golden run_e2e_back
e2e_keys Escape
e2e_expect_exit 0
e2e_pass

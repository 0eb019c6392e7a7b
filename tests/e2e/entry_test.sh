#!/usr/bin/env bash
# Two symbols and one entry defined with real keys show up in the window.
source "$(dirname "$0")/lib.sh" "$@"

e2e_start
e2e_script small_program
e2e_expect_golden entry_defined
e2e_keys Escape
e2e_expect_exit 0
e2e_pass

#!/usr/bin/env bash
# Two symbols and one entry defined with real keys show up in the window.
source "$(dirname "$0")/lib.sh" "$@"

e2e_start
e2e_keys Up Enter
e2e_type 0
e2e_keys Right Enter
e2e_type 1
e2e_keys Down Enter
e2e_type 1
e2e_keys Down Enter
e2e_type r
e2e_expect_golden entry_defined
e2e_keys Escape
e2e_expect_exit 0
e2e_pass

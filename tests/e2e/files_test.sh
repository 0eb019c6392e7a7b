#!/usr/bin/env bash
# Save, new, load back in the real terminal: the same screen as before.
source "$(dirname "$0")/lib.sh" "$@"

e2e_start
e2e_script small_program
e2e_expect_golden entry_defined
e2e_keys s j
e2e_type "m$(printf '\xc3\xa4')rz"
# The name on screen first: the screen after the save is the one before it.
e2e_wait_for "Dateiname: m$(printf '\xc3\xa4')rz"
e2e_keys Enter
e2e_expect_golden entry_defined
[ -f "$E2E_WORK/m$(printf '\xc3\xa4')rz.tur" ] || e2e_fail "no file saved under the UTF-8 name"
e2e_keys n j
e2e_expect_golden small_program_new
e2e_keys l j
e2e_type "m$(printf '\xc3\xa4')rz"
e2e_keys Enter
e2e_expect_golden entry_defined
e2e_keys Escape
e2e_expect_exit 0
e2e_pass

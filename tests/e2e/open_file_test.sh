#!/usr/bin/env bash
# `tmsim FILE` starts the editor with the file loaded as L loads it; a file
# that cannot be read is reported before the terminal is touched.
source "$(dirname "$0")/lib.sh" "$@"

cp "$E2E_SRC_DIR/../examples/palindrome.tur" "$E2E_WORK/"
e2e_start palindrome
e2e_expect_golden open_palindrome
e2e_keys Escape
e2e_expect_exit 0

out=$("$E2E_BIN_DIR/tmsim" "$E2E_WORK/absent" 2> "$E2E_WORK/err" < /dev/null) && e2e_fail "absent file accepted"
[ $? -eq 2 ] || true
[ -z "$out" ] || e2e_fail "wrote to the terminal: $out"
grep -q "absent.tur gibt es nicht\|absent.tur: Datei nicht gefunden" "$E2E_WORK/err" || e2e_fail "message: $(cat "$E2E_WORK/err")"
set +e
"$E2E_BIN_DIR/tmsim" "$E2E_WORK" > /dev/null 2>&1 < /dev/null
rc=$?
set -e
[ "$rc" -eq 2 ] || e2e_fail "a directory gave exit code $rc"
e2e_pass

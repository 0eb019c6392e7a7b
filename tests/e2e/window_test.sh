#!/usr/bin/env bash
# Windows and terminals the program cannot use: a window of 80x24 says what to
# do and Ctrl-C gets out; terminals without cursor addressing and bad settings
# are refused with a message; a prompt keeps its text through a too-small spell.
source "$(dirname "$0")/lib.sh" "$@"

# 80x24, as most terminals open. tmux ignores the request to become 80x25.
e2e_launch 24
e2e_wait_for 'Strg+C beendet ohne zu speichern'
e2e_screen | grep -q 'jetzt 80 x 24' || e2e_fail "the message does not give the size"
e2e_screen | grep -q '8;25;80' && e2e_fail "the size request shows as text"
e2e_keys Escape Down  # dropped: nobody sees what they would do
e2e_keys C-c
e2e_wait_exit
[ "$(cat "$E2E_WORK/rc")" -gt 128 ] || e2e_fail "Ctrl-C: exit code $(cat "$E2E_WORK/rc")"
e2e_expect_sane_terminal

# environment | exit code | message
refusals=(
  "TERM=dumb|105|Terminal ohne Cursorsteuerung (TERM=dumb)"
  "TERM=no-such-terminal|105|Terminal nicht nutzbar (TERM"
  "ESCDELAY=soon|2|tmsim: ESCDELAY: \"soon\" ist keine Wartezeit von 0 bis 10000 (ms)"
  "ESCDELAY=-0|2|tmsim: ESCDELAY: \"-0\" ist keine Wartezeit"
  "ESCDELAY=' 5'|2|tmsim: ESCDELAY: \" 5\" ist keine Wartezeit"
  "ESCDELAY='5 '|2|tmsim: ESCDELAY: \"5 \" ist keine Wartezeit"
)
for row in "${refusals[@]}"; do
  IFS='|' read -r env code message <<< "$row"
  e2e_stop
  e2e_launch 25 "$env"
  e2e_wait_for "$message"
  e2e_expect_exit "$code"
  e2e_expect_sane_terminal
  echo "$env: refused"
done

# A file name typed half before and half after the window was too small.
e2e_stop
e2e_start
e2e_keys s j
e2e_wait_for 'Dateiname:'
e2e_type ab
e2e_wait_for 'Dateiname: ab'
"${TMUX_CMD[@]}" resize-window -t e2e -x 80 -y 24
e2e_wait_for 'zu klein'
e2e_type x  # dropped
"${TMUX_CMD[@]}" resize-window -t e2e -x 80 -y 25
e2e_wait_for 'Dateiname: ab'
e2e_type c
e2e_keys Enter
e2e_poll "$E2E_BUDGET" test -s "$E2E_WORK/abc.tur" || e2e_fail "no abc.tur: $(ls "$E2E_WORK")"
e2e_keys Escape
e2e_expect_exit 0
e2e_pass

#!/usr/bin/env bash
# Too small a window shows the message; back at 80x25 the screen is as it was,
# also in the middle of a fast run, which goes on correctly.
source "$(dirname "$0")/lib.sh" "$@"

e2e_start
e2e_script small_program
e2e_expect_golden entry_defined
"${TMUX_CMD[@]}" resize-window -t e2e -x 60 -y 20
e2e_wait_for 'zu klein'
e2e_screen | grep -q 'jetzt 60 x 20' || e2e_fail "the message does not give the size"
e2e_keys Down  # nobody can see what it would do: dropped
"${TMUX_CMD[@]}" resize-window -t e2e -x 80 -y 25
# tmux holds a second resize back for a quarter of a second.
e2e_wait_for 'Zustand:  0'
e2e_expect_golden entry_defined

# A long fast run through two resizes ends as it would have without them.
# The 23-bit counter of the benchmarks, about 33 million steps.
cp "$E2E_SRC_DIR/fixtures/counter_23.tur" "$E2E_WORK/counter.tur"
e2e_keys l j
e2e_type counter
e2e_keys Enter r
e2e_wait_for Einzelschritt
e2e_keys Space
"${TMUX_CMD[@]}" resize-window -t e2e -x 70 -y 24
"${TMUX_CMD[@]}" resize-window -t e2e -x 80 -y 25
# The terminal itself follows tmux's pane a while later (the second resize is
# held back); keys typed while it is too small are dropped, so the Enter below
# waits for it. Back at full size, tmux shows what the narrow window hid
# until the program draws again: the whole last step must be there.
pane_tty=$("${TMUX_CMD[@]}" display -p -t e2e '#{pane_tty}')
tty_size() { [ "$(stty -F "$pane_tty" size)" == "$1" ]; }
e2e_poll 5 tty_size "24 70" || true # tmux may also merge the two
e2e_poll 5 tty_size "25 80" || e2e_fail "the terminal did not get back to 80x25"
last_step() {
  local screen
  screen=$(e2e_screen)
  ! grep -q 'zu klein' <<< "$screen" && grep -q 'existiert nicht' <<< "$screen" &&
    sed -n 3p <<< "$screen" | grep -q 'Zustand:  1, Zeichen: _  =>  Zustand:  0, Schreibe ein: _, und laufe' &&
    sed -n 24p <<< "$screen" | grep -q '^_00000000000000000000000__'
}
e2e_poll 30 last_step || e2e_fail "wrong last step or tape after the resizes"
e2e_keys Enter Escape
e2e_expect_exit 0
e2e_pass

#!/usr/bin/env bash
# Alt keys and escape sequences split in time, and the cursor keys in both
# forms terminals send, as a PC would take them: Alt
# with a key is an extended key that every place passes over, an arrow whose
# bytes arrive within the escape delay is an arrow, a lone Esc is Esc. Each key
# under test is followed by keys whose screen shows whether it was misread.
source "$(dirname "$0")/lib.sh" "$@"

# The pane's terminal type is screen: its Up key is Esc O A.
UP_REST=$(TERM=screen tput kcuu1 | cut -c2-)

split_up() {
  e2e_keys Escape
  sleep "$1"
  e2e_type "$UP_REST"
}

alt_x() { e2e_keys M-x Down Right; }
alt_enter() { e2e_keys M-Enter Down Right; }
# Alt+J taken as J would ask for a file name and take the n as one.
alt_j_at_question() { e2e_keys l M-j n; }
alt_a_in_tape_editor() {
  e2e_keys Up Enter _ Right Enter 0 Right Enter 1
  e2e_keys Tab M-a Right Right Right Right Right 1
}
arrow_split_60ms() { e2e_keys Down Right; split_up 0.06; split_up 0.06; }
# Longer than the default delay: only ESCDELAY makes it an arrow.
arrow_split_150ms() { e2e_keys Down Right; split_up 0.15; split_up 0.15; }
arrow_split_beyond_escdelay() { e2e_keys Down Right; split_up 0.15; }
plain_esc() { e2e_keys Escape; }
# The pane's terminal switched out of keypad mode behind the program's back:
# tmux then sends the arrows as Esc [ B and Esc [ C.
keypad_off() { [ "$("${TMUX_CMD[@]}" display -p -t e2e '#{keypad_cursor_flag}')" == 0 ]; }
arrows_normal_mode() {
  keypad_off && e2e_fail "the program did not switch the terminal to keypad mode"
  printf '\033[?1l' > "$("${TMUX_CMD[@]}" display -p -t e2e '#{pane_tty}')"
  e2e_poll 5 keypad_off || e2e_fail "keypad mode still on"
  e2e_keys Down Right
}
# Raw bytes: Ctrl+Left and an unknown sequence (both passed over), then Down
# and Right in the two forms.
raw_sequences() { e2e_keys -H 1b 5b 31 3b 35 44 1b 5b 39 39 7e 1b 5b 42 1b 4f 43; }
# Terminal strings, as a reply or a paste brings them, each holding "lj" (L,
# then J, would ask for a file name): OSC to BEL, DCS to ST, APC, PM, SOS;
# then Down and Right.
terminal_strings() {
  e2e_keys -H 1b 5d 30 3b 6c 6a 07 1b 50 6c 6a 1b 5c 1b 5f 6c 6a 07 1b 5e 6c 6a 07 1b 58 6c 6a 07 1b 5b 42 1b 4f 43
}

# name | environment | keys | golden screen afterwards, or the exit code
cases=(
  "alt_x||start_cursor_1_1"
  "alt_enter||start_cursor_1_1"
  "alt_j_at_question||start"
  "alt_a_in_tape_editor||tape_e2e_typing"
  "arrow_split_60ms|ESCDELAY=200|start_cursor_header_1"
  "arrow_split_150ms|ESCDELAY=400|start_cursor_header_1"
  "arrow_split_beyond_escdelay|ESCDELAY=20|exit 0"
  "plain_esc||exit 0"
  "arrows_normal_mode||start_cursor_1_1"
  "raw_sequences||start_cursor_1_1"
  "terminal_strings||start_cursor_1_1"
)

for row in "${cases[@]}"; do
  IFS='|' read -r keys env expected <<< "$row"
  e2e_stop
  e2e_launch 25 "$env"
  e2e_wait_for 'ENDE'
  "$keys"
  if [[ $expected == exit* ]]; then
    e2e_expect_exit "${expected#exit }"
  else
    e2e_expect_golden "$expected"
    [ -s "$E2E_WORK/rc" ] && e2e_fail "$keys: the program ended"
    e2e_keys Escape
    e2e_expect_exit 0
  fi
  echo "$keys: as on a PC"
done
e2e_pass

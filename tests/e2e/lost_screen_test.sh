#!/usr/bin/env bash
# A terminal that stops taking output while keys still arrive: the editor ends
# with the run-time error of a failed console write at the next drawing, in
# the command loop as after a run, and gives the terminal back usable.
source "$(dirname "$0")/lib.sh" "$@"

flag="$E2E_WORK/fail-now"
preload=(LD_PRELOAD="$E2E_BIN_DIR/tmsim_fail_stdout.so" TMSIM_FAIL_STDOUT_FLAG="$flag"
  ASAN_OPTIONS=verify_asan_link_order=0)

# keys pressed before the output fails | the screen they lead to | keys after it
cases=(
  "||Down Right"
  "r|<ENTER> um zur Programmeingabe|Enter"
)
for row in "${cases[@]}"; do
  IFS='|' read -r before screen after <<< "$row"
  rm -f "$flag"
  e2e_stop
  e2e_launch 25 "${preload[@]}"
  e2e_wait_for 'ENDE'
  if [ -n "$before" ]; then
    # shellcheck disable=SC2086 # key names
    e2e_keys $before
    e2e_wait_for "$screen"
  fi
  touch "$flag"
  # shellcheck disable=SC2086 # key names
  e2e_keys $after
  e2e_expect_exit 105
  e2e_wait_for 'Laufzeitfehler 105: Ausgabe auf das Terminal fehlgeschlagen'
  e2e_expect_sane_terminal
  echo "${before:-editor}: ended with 105"
done
e2e_pass

#!/usr/bin/env bash
# The help of each command, the manual and the README say the same options,
# the same numeric defaults and the same exit codes.
set -euo pipefail
BIN_DIR=$1
SRC_DIR=$2
tmsim=$BIN_DIR/tmsim
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# One paragraph a line, so that a default is never cut from its option.
MANWIDTH=4000 man -l "$SRC_DIR/../man/tmsim.1" > "$WORK/man" 2> "$WORK/man.err" || fail "man -l failed"
[ -s "$WORK/man.err" ] && fail "man warns: $(cat "$WORK/man.err")"
tr -s ' \n' ' ' < "$WORK/man" > "$WORK/man.flat"
# Each command heads its own entry of the list, at the list's indent.
MANWIDTH=80 man -l "$SRC_DIR/../man/tmsim.1" > "$WORK/man80" 2> /dev/null
for entry in "run DATEI" "check --cases FÄLLE DATEI..." "check --against MUSTER DATEI..." "lint DATEI..." \
  "dot DATEI" "table DATEI" "similar DATEI..."; do
  grep -qxF "       $entry" "$WORK/man80" || fail "manual: \"$entry\" is not an entry of its own"
done
synopsis=$(sed -n '/^ÜBERSICHT/,/^BESCHREIBUNG/p' "$WORK/man")
readme="$SRC_DIR/../README.md"

for command in run check lint dot table similar; do
  "$tmsim" "$command" --help > "$WORK/help"
  man_line=$(grep -E "^ *tmsim $command( |$)" <<< "$synopsis") || fail "manual synopsis lacks $command"
  readme_line=$(grep -E "^\| \`tmsim $command( |\`)" "$readme") || fail "README table lacks $command"
  options=$(grep -oE '^ +(-[a-z],)?--[a-z-]+' "$WORK/help" | sed 's/.*,//; s/ //g' | grep -v -- '--help' || true)
  for option in $options; do
    short=$(grep -oE "^ +-[a-z],$option" "$WORK/help" | sed 's/,.*//; s/ //g' || true)
    for line in "$man_line" "$readme_line"; do
      grep -qE -- "(\[|\||\`| )(${short:-$option}|$option)( |\]|\||\\\\)" <<< "$line" ||
        fail "$command $option is in --help but not in: $line"
    done
    default=$(grep -A1 -E -- "^ +(-[a-z],)?$option " "$WORK/help" | grep -oE 'Vorgabe [0-9]+' | head -1 || true)
    if [ -n "$default" ]; then
      grep -qE -- "$option( [A-Z]+)? .{0,120}$default\b" "$WORK/man.flat" ||
        fail "$command $option: the manual does not say $default"
    fi
  done
  # Nothing in the synopsis that the command does not take.
  for option in $(grep -oE -- '--[a-z-]+' <<< "$man_line"); do
    grep -qE -- "$option( |$)" "$WORK/help" || fail "manual synopsis has $option for $command, --help does not"
  done
done

# Every exit code, in the help, the manual's list and the README.
"$tmsim" --help > "$WORK/help"
exit_codes=$(sed -n '/^EXIT-CODES/,/^[A-Z]/p' "$WORK/man" | tr -s ' \n' ' ')
readme_codes=$(sed -n '/^- Exit codes/,/^- /p' "$readme" | tr -s ' \n' ' ')
for code in 0 1 2 10 11 12 13 70 104 105; do
  grep -qwE -- "$code" "$WORK/help" || fail "--help lacks exit code $code"
  grep -qwE -- "$code" <<< "$exit_codes" || fail "manual's EXIT-CODES lack $code"
  grep -qwE -- "$code" <<< "$readme_codes" || fail "README's exit codes lack $code"
done
grep -q "10,000,000" "$readme" || fail "README does not give the default of --max-steps"
echo "PASS: docs_agree_test.sh"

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
# The commands as the program's own table lists them in --help, so that a new
# one is checked here without a word changed.
"$tmsim" --help > "$WORK/help"
commands=$(sed -n '/^Befehle:/,/^$/p' "$WORK/help" | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p')
[ "$(wc -w <<< "$commands")" -ge 2 ] || fail "no commands found in --help: $(cat "$WORK/help")"
synopsis=$(sed -n '/^ÜBERSICHT/,/^BESCHREIBUNG/p' "$WORK/man")
readme="$SRC_DIR/../README.md"
# Nothing in the synopsis or the README's table that the program lacks.
for listed in $(grep -oE '^ *tmsim [a-z][a-z-]*' <<< "$synopsis" | awk '{print $2}') \
  $(grep -oE '^\| `tmsim [a-z][a-z-]*' "$readme" | awk '{print $3}'); do
  grep -qxF "$listed" <<< "$commands" || fail "manual or README names a command tmsim does not have: $listed"
done

# Each command heads its own entry of the list, at the list's indent.
MANWIDTH=80 man -l "$SRC_DIR/../man/tmsim.1" > "$WORK/man80" 2> /dev/null
for command in $commands; do
  grep -qE "^       $command( |$)" "$WORK/man80" || fail "manual: \"$command\" heads no entry of its own"
done
for entry in "check --cases FÄLLE DATEI..." "check --against MUSTER DATEI..."; do
  grep -qxF "       $entry" "$WORK/man80" || fail "manual: \"$entry\" is not an entry of its own"
done

for command in $commands; do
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

# Every fuzz target of the Makefile in the README, and fuzz-long running every
# fuzzer that make fuzz runs.
makefile="$SRC_DIR/../Makefile"
for target in $(grep -oE '^fuzz-[a-z-]+:' "$makefile" | tr -d : | grep -v '^fuzz-setup$'); do
  grep -qF "make $target" "$readme" || fail "README does not name make $target"
done
fuzzers() {
  env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -s -C "$SRC_DIR/.." -n "$1" | grep -v -- '--target' |
    grep -oE '/tmsim_fuzz_[a-z]+ ' | sort -u
}
all=$(fuzzers fuzz)
[ -n "$all" ] || fail "make -n fuzz shows no fuzzer"
long=$(fuzzers fuzz-long)
[ "$all" == "$long" ] || fail "make fuzz-long does not run what make fuzz runs: $(diff <(echo "$all") <(echo "$long"))"
echo "PASS: docs_agree_test.sh"

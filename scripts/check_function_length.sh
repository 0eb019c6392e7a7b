#!/usr/bin/env bash
# No function in src/ over LIMIT lines (60), from its first line to its closing
# brace, as universal-ctags finds them. Prints file:line, the name and the
# length of each one over, and fails if there is one. The functions named in
# the allowed list (one "file name" a line, # for comments) pass for now.
#   scripts/check_function_length.sh [ROOT [ALLOWED [LIMIT]]]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root="${1:-$here/..}"
allowed=$(realpath "${2:-$here/long_functions_allowed.txt}")
limit=${3:-60}
cd "$root"
command -v ctags > /dev/null || {
  echo "check_function_length.sh: ctags is missing (Debian: universal-ctags)"
  exit 1
}
ctags --version | grep -q 'Universal Ctags' || {
  echo "check_function_length.sh: $(command -v ctags) is not Universal Ctags"
  exit 1
}

# "file name" of every function let through, without comments and blanks.
declare -A pass=()
if [ -f "$allowed" ]; then
  while read -r file name _; do
    [ -n "$file" ] && [ "${file:0:1}" != "#" ] && pass["$file $name"]=1
  done < "$allowed"
fi

faults=0
declare -A seen=()
# One line per definition: file, first line, last line, name.
while read -r file first last name; do
  [ "$last" == "-" ] && continue
  length=$((last - first + 1))
  [ "$length" -gt "$limit" ] || continue
  if [ -n "${pass["$file $name"]+set}" ]; then
    seen["$file $name"]=1
    continue
  fi
  echo "$file:$first: $name is $length lines long (at most $limit)"
  faults=1
done < <(find src \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z |
  xargs -0 ctags --sort=no --languages=C++ --kinds-C++=f --fields=+ne -x --_xformat='%F %n %{end} %N' 2> /dev/null |
  sed 's/ $/ -/')

# An entry that lets nothing through any more can go.
for entry in "${!pass[@]}"; do
  [ -n "${seen["$entry"]+set}" ] || echo "note: $entry is no longer over $limit lines; remove it from $(basename "$allowed")"
done
exit $faults

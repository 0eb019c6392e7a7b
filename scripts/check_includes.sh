#!/usr/bin/env bash
# The layers for headers: every #include "folder/..." in src/ must point to
# its own folder or one below it (console < machine < display < editor; the
# other simulators' formats, the course layer over them and the command line
# over that). The link
# check cannot see a header used alone; this can. Prints file:line for each
# include that points upwards and fails if there is one.
#   scripts/check_includes.sh [ROOT]   (ROOT holds src/; the repository by default)
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root"

declare -A below=(
  [console]="console"
  [machine]="console machine"
  [display]="console machine display"
  [editor]="console machine display editor"
  [formats]="console machine formats"
  [course]="console machine formats course"
  [cli]="console machine formats course cli"
)
# The program's main joins the command line and the editor.
allowed_pairs=" src/cli/main.cpp>editor/editor_main.h "

faults=0
while IFS= read -r -d '' file; do
  folder="${file#src/}"
  folder="${folder%%/*}"
  [ -n "${below[$folder]+set}" ] || { echo "$file: folder $folder has no place among the layers"; faults=1; continue; }
  while IFS=: read -r line target; do
    to="${target%%/*}"
    [[ " ${below[$folder]} " == *" $to "* ]] && continue
    [[ "$allowed_pairs" == *" $file>$target "* ]] && continue
    echo "$file:$line: $folder includes $target, which lies above it"
    faults=1
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]+/' "$file" |
    sed -E 's/^([0-9]+):[^"]*"([^"]*)".*/\1:\2/')
done < <(find src \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)

# Only the console knows what it draws on.
while IFS=: read -r file line _; do
  case "$file" in src/console/*) continue ;; esac
  echo "$file:$line: includes a terminal library, which only src/console/ may"
  faults=1
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(n?curses|ncursesw/|emscripten)' src || true)

exit $faults

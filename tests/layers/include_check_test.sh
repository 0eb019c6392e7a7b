#!/usr/bin/env bash
# The include check on a made-up tree: the allowed include passes, an upward
# one fails and is named by file and line.
set -euo pipefail
check="$(cd "$(dirname "$0")/../.." && pwd)/scripts/check_includes.sh"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/src/{console,machine,display,editor,formats,course,cli}
printf '#include "console/console.h"\n#include "machine/store.h"\n' > "$tree/src/machine/step.h"
printf '#include "editor/editor_main.h"\n#include "course/lint.h"\n' > "$tree/src/cli/main.cpp"
printf '#include "formats/formats.h"\n' > "$tree/src/course/lint.cpp"
"$check" "$tree" || { echo "FAIL: a tree without upward includes was refused"; exit 1; }

printf '// text\n\n#include "display/views.h"\n' > "$tree/src/machine/run.cpp"
printf '#include "editor/editor.h"\n' > "$tree/src/display/table_view.cpp"
printf '#include "editor/editor_state.h"\n' > "$tree/src/display/views.h"
printf '#include "cli/commands.h"\n' > "$tree/src/course/grading.cpp"
printf '#include "course/graph.h"\n' > "$tree/src/formats/jff.cpp"
if out=$("$check" "$tree"); then
  echo "FAIL: upward includes passed"
  exit 1
fi
grep -qx 'src/machine/run.cpp:3: machine includes display/views.h, which lies above it' <<<"$out" ||
  { echo "FAIL: machine -> display not named: $out"; exit 1; }
for file in src/display/table_view.cpp src/display/views.h src/course/grading.cpp src/formats/jff.cpp; do
  grep -q "^$file:1: " <<<"$out" || { echo "FAIL: $file reaches the editor unnamed: $out"; exit 1; }
done
echo ok

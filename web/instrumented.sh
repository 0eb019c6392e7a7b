#!/usr/bin/env bash
# Lists the functions of the page's wasm that Asyncify instrumented (those that
# read its state), most checks first. Needs a build that keeps the names:
#   cmake -DTMSIM_WEB_NAMES=ON BUILD_WEB_DIR && make web
# Usage: web/instrumented.sh [BUILD_WEB_DIR]
set -euo pipefail
wat=$(mktemp)
trap 'rm -f "$wat"' EXIT
wasm-dis "${1:-build-web}/site/tmsim.wasm" -o "$wat"
# Asyncify's state is the global that asyncify_stop_unwind sets first.
state=$(grep -A1 '^ (func $asyncify_stop_unwind' "$wat" | awk '/global.set/ { print $2 }')
awk -v state="$state" '
  /^ \(func / { name = $2 }
  {
    line = $0
    sub(/^ +/, "", line)
    if (index(line, "(global.get " state ")") == 1 && name !~ /^\$asyncify_/) count[name]++
  }
  END { for (n in count) printf "%4d %s\n", count[n], n }' "$wat" |
  sort -rn | sed 's/\\28/(/g; s/\\29/)/g; s/\\2c/,/g; s/\\20/ /g; s/ \$/ /'

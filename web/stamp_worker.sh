#!/bin/sh
# Writes the site's service worker: the template with the site's files and a
# version taken from their contents, so that each build that changes a file
# is a new version. viz.js, the diagram's code, is left to be kept once it
# is used: most visits never load it. Usage: stamp_worker.sh SITE_DIR TEMPLATE
set -eu
cd "$1"
files=$(ls | grep -v -e '\.gz$' -e '\.br$' -e '^sw\.js$' -e '^viz\.js$' | sort)
version=$(cat $files | sha256sum | cut -c1-16)
list=$(printf "'%s', " $files | sed 's/, $//')
sed -e "s/@VERSION@/$version/" -e "s/@FILES@/$list/" "$2" > sw.js

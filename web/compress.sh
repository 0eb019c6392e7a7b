#!/bin/sh
# Precompresses every file of the site folder for the server: FILE.gz, and
# FILE.br where brotli is installed. Usage: compress.sh SITE_DIR
set -eu
cd "$1"
rm -f ./*.gz ./*.br
for f in *; do
  [ -f "$f" ] || continue
  gzip -9 -n -c "$f" > "$f.gz"
  if command -v brotli > /dev/null; then brotli -q 11 -c "$f" > "$f.br"; fi
done

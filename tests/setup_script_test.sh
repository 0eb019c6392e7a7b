#!/usr/bin/env bash
# setup.sh where it cannot install (not root, no sudo) installs nothing, names
# in German the packages that are missing, prints the command without
# Recommends and fails; so make package fails naming dpkg-dev and file.
set -euo pipefail
SRC_DIR=$(cd "${1:-$(dirname "$0")/..}" && pwd)
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# A system with nothing installed, seen by a user who is not root.
for tool in bash grep dirname; do ln -s "$(command -v "$tool")" "$fake/$tool"; done
printf '#!/bin/sh\nexit 1\n' > "$fake/dpkg-query"
printf '#!/bin/sh\necho 1000\n' > "$fake/id"
chmod +x "$fake/dpkg-query" "$fake/id"
setup() { PATH="$fake" "$fake/bash" "$SRC_DIR/scripts/setup.sh" "$@" 2>&1; }

out=$(setup --package) && fail "setup.sh --package succeeded without installing: $out"
grep -q '^tmsim: Es fehlen die Debian-Pakete .* dpkg-dev file\. Als root ausführen:$' <<< "$out" ||
  fail "no German message naming dpkg-dev and file: $out"
grep -qE 'apt-get install -y --no-install-recommends .* dpkg-dev file$' <<< "$out" ||
  fail "the command to run is not there, or takes Recommends: $out"

out=$(setup --bogus) && fail "an unknown group was taken: $out"
grep -qF -- '--bogus' <<< "$out" || fail "the unknown group is not named: $out"

# With everything installed there is nothing to do, not even for a user.
printf '#!/bin/sh\necho "install ok installed"\n' > "$fake/dpkg-query"
out=$(setup --tests --package) || fail "setup.sh failed with everything installed: $out"
[ -z "$out" ] || fail "setup.sh said something with everything installed: $out"
echo "PASS: setup_script_test.sh"

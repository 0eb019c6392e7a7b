#!/usr/bin/env bash
# Installs the Debian packages that are missing: those the program needs, and
# those of each group named (--tests, --package, --fuzz, --web, --browser), and
# any package named after that. Elsewhere (no dpkg-query) it checks nothing,
# and CMake names what it cannot find. Recommends are left out: they bring
# services (udev, upower, avahi) that no target here uses.
set -euo pipefail
cd "$(dirname "$0")/.."

program=(cmake make g++ libncurses-dev libcli11-dev nlohmann-json3-dev libyaml-cpp-dev libpugixml-dev libpng-dev)
# man-db: the install test renders the manual with man -l; dpkg-dev and file:
# CPack's .deb, whose dependencies dpkg-shlibdeps finds; lintian checks it;
# universal-ctags finds the functions whose length a test bounds; acl and attr:
# the save test gives files ACLs and attributes; jq joins the shard test's JSON
# reports as the README shows.
tests=(libgtest-dev libbenchmark-dev tmux procps man-db clang-format libvterm-dev dpkg-dev file lintian
  universal-ctags acl attr jq)
package=(dpkg-dev file)
fuzz=(clang libclang-rt-14-dev)
web=(emscripten fonts-dejavu-core fonttools brotli)
node=(nodejs npm)
browser=(chromium "${node[@]}")

packages=("${program[@]}")
while [ $# -gt 0 ]; do
  case "$1" in
    --tests) packages+=("${tests[@]}") ;;
    --package) packages+=("${package[@]}") ;;
    --fuzz) packages+=("${fuzz[@]}") ;;
    --web) packages+=("${web[@]}") ;;
    --node) packages+=("${node[@]}") ;;
    --browser) packages+=("${browser[@]}") ;;
    --list) list=1 ;;
    -*)
      echo "setup.sh: unbekannte Gruppe $1" >&2
      exit 2
      ;;
    *) packages+=("$1") ;;
  esac
  shift
done
# The lists themselves, one package a line, for the test that holds them
# against what the build uses.
if [ -n "${list:-}" ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

command -v dpkg-query > /dev/null || exit 0
missing=()
for p in "${packages[@]}"; do
  # Node and npm only where there are none yet (another node may be installed).
  [ "$p" == nodejs ] && command -v node > /dev/null && continue
  [ "$p" == npm ] && command -v npm > /dev/null && continue
  if ! dpkg-query -W -f='${Status}' "$p" 2> /dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

install="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}"
failed() {
  echo "tmsim: Es fehlen die Debian-Pakete ${missing[*]}. Als root ausführen:" >&2
  echo "  $install" >&2
  exit 1
}
if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  bash -c "$install" || failed
elif command -v sudo > /dev/null; then
  echo "Installing with sudo: ${missing[*]}"
  sudo bash -c "$install" || failed
else
  failed
fi

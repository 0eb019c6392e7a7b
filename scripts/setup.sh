#!/usr/bin/env bash
# Installs the Debian packages that are missing: those the program needs, with
# --tests those `make test` needs as well, and any named after that. Elsewhere
# (no dpkg-query) it checks nothing, and CMake names what it cannot find.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake make g++ libncurses-dev libcli11-dev nlohmann-json3-dev libyaml-cpp-dev libpugixml-dev)
if [ "${1:-}" == "--tests" ]; then
  shift
  # man-db: the install test renders the manual with man -l; dpkg-dev: it
  # builds the .deb, whose dependencies dpkg-shlibdeps finds.
  # jq: the shard test joins JSON reports as the README shows.
  packages+=(libgtest-dev libbenchmark-dev tmux procps man-db clang-format libvterm-dev dpkg-dev jq)
fi
packages+=("$@")

command -v dpkg-query > /dev/null || exit 0
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

install="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  bash -c "$install"
elif command -v sudo > /dev/null; then
  echo "Installing with sudo: ${missing[*]}"
  sudo bash -c "$install"
else
  echo "Missing packages. As root, run:" >&2
  echo "  $install" >&2
  exit 1
fi

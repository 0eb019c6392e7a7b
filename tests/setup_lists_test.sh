#!/usr/bin/env bash
# Everything the build, the tests and the web build use comes from a Debian
# package that scripts/setup.sh installs in the right group. The map below says
# which; the scans after it find what is used (CMake's find_* calls, the
# headers of libraries, files under /usr/share, the commands of the scripts and
# the Makefile, the page's npm packages) and fail on anything the map lacks, so
# a new library or tool cannot be forgotten in setup.sh.
set -euo pipefail
SRC_DIR=$(cd "${1:-$(dirname "$0")/..}" && pwd)
cd "$SRC_DIR"
fail() {
  echo "FAIL: $*" >&2
  faults=1
}
faults=0

# What is used            the package setup.sh installs   its group
map='
cmake:yaml-cpp            libyaml-cpp-dev     program
cmake:pugixml             libpugixml-dev      program
cmake:CLI11               libcli11-dev        program
cmake:nlohmann_json       nlohmann-json3-dev  program
cmake:Threads             g++                 program
cmake:Curses              libncurses-dev      program
cmake:PNG                 libpng-dev          program
cmake:GTest               libgtest-dev        tests
cmake:benchmark           libbenchmark-dev    tests
cmake:vterm.h             libvterm-dev        tests
cmake:vterm               libvterm-dev        tests
cmake:pyftsubset          fonttools           web
include:libc              g++                 program
include:CLI/              libcli11-dev        program
include:nlohmann/         nlohmann-json3-dev  program
include:yaml-cpp/         libyaml-cpp-dev     program
include:pugixml.hpp       libpugixml-dev      program
include:curses.h          libncurses-dev      program
include:png.h             libpng-dev          program
include:term.h            libncurses-dev      program
include:gtest/            libgtest-dev        tests
include:benchmark/        libbenchmark-dev    tests
include:vterm.h           libvterm-dev        tests
include:emscripten.h      emscripten          web
path:/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf fonts-dejavu-core web
path:/usr/share/doc/fonts-dejavu-core/copyright          fonts-dejavu-core web
path:/usr/share/nodejs    emscripten          web
command:cmake             cmake               program
command:make              make                program
command:g++               g++                 program
command:cpack             cmake               package
command:ctest             cmake               tests
command:dpkg-shlibdeps    dpkg-dev            package
command:file              file                package
command:dpkg-deb          dpkg-dev            tests
command:dpkg-shlibdeps    dpkg-dev            tests
command:file              file                tests
command:lintian           lintian             tests
command:tmux              tmux                tests
command:pgrep             procps              tests
command:man               man-db              tests
command:clang-format      clang-format        tests
command:clang-format-14   clang-format        tests
command:ctags             universal-ctags     tests
command:getfacl           acl                 tests
command:setfacl           acl                 tests
command:getfattr          attr                tests
command:setfattr          attr                tests
command:jq                jq                  tests
command:clang             clang               fuzz
command:clang++           clang               fuzz
runtime:libFuzzer         libclang-rt-14-dev  fuzz
command:emcmake           emscripten          web
command:wasm-dis          emscripten          web
command:brotli            brotli              web
command:node              nodejs              node
command:nodejs            nodejs              node
command:npm               npm                 node
command:chromium          chromium            browser
command:debootstrap       debootstrap         debian
command:git               git                 prerequisite
'
# Headers of the C library and POSIX, which come with g++ (libc6-dev).
libc_headers=" dirent.h fcntl.h langinfo.h limits.h poll.h pty.h signal.h stdlib.h termios.h unistd.h "
libc_headers+=" sys/file.h sys/ioctl.h sys/resource.h sys/stat.h sys/types.h sys/wait.h sys/xattr.h dlfcn.h "

mapped() { awk -v u="$1" '$1 == u { found = 1 } END { exit !found }' <<< "$map"; }
explained() { awk -v p="$1" '$2 == p { found = 1 } END { exit !found }' <<< "$map"; }

# Each package of the map in the group the map gives it (the program's are in
# every group), and each package setup.sh installs named in the map.
for group in program tests package fuzz web node browser; do
  flag="--$group"
  [ "$group" == program ] && flag=""
  # shellcheck disable=SC2086 # no flag for the program
  listed=" $(scripts/setup.sh --list $flag | tr '\n' ' ') "
  while read -r use package g; do
    [ "$g" == "$group" ] || continue
    [[ "$listed" == *" $package "* ]] || fail "$use needs $package, which setup.sh ${flag:-(always)} does not install"
  done <<< "$map"
  for package in $listed; do
    explained "$package" || fail "setup.sh ${flag:-(always)} installs $package, which the map does not explain"
  done
done
while read -r use package group; do
  [ -z "$use" ] && continue
  case "$group" in program | tests | package | fuzz | web | node | browser) ;;
    prerequisite) ;; # installed before all else (README)
    debian) grep -q "setup.sh $package" scripts/test_debian.sh || fail "test_debian.sh does not install $package" ;;
    *) fail "$use: no group $group" ;;
  esac
done <<< "$map"

# CMake: every find_package, find_library, find_path, find_program and pkg-config module.
cmake_files=$(find . -path ./build -prune -o -path './build-*' -prune -o -path ./web/node_modules -prune -o \
  \( -name CMakeLists.txt -o -name '*.cmake' \) -print)
[ -n "$cmake_files" ] || fail "no CMake files found"
# shellcheck disable=SC2086 # file names without blanks
while read -r file name; do
  [[ "$name" == *'$'* ]] && continue # a variable: the map names its values as commands
  mapped "cmake:$name" || fail "$file: CMake looks for $name; which Debian package gives it? (add it to the map)"
done < <(grep -HoE '(find_package|find_library|find_path|find_program)\([^)]*' $cmake_files |
  sed -E 's/^([^:]+):find_package\( *([^ )]+).*/\1 \2/; s/^([^:]+):find_[a-z]+\( *[A-Za-z0-9_]+ +(NAMES +)?([^ )]+).*/\1 \3/')
# shellcheck disable=SC2086
while read -r file name; do
  mapped "cmake:$name" || fail "$file: pkg-config module $name; which Debian package gives it? (add it to the map)"
done < <(grep -HoE 'pkg_(check|search)_modules?\([^)]*' $cmake_files |
  sed -E 's/^([^:]+):[^(]+\( *[A-Za-z0-9_]+ +(REQUIRED +|QUIET +|IMPORTED_TARGET +)*/\1 /' |
  awk '{for (i = 2; i <= NF; i++) print $1, $i}')

# Headers: the C++ library's have no dot; the C library's come with g++.
while IFS=: read -r file header; do
  [[ "$header" == *[./]* ]] || continue
  [[ "$libc_headers" == *" $header "* ]] && continue
  key=$header
  [[ "$header" == */* ]] && key="${header%%/*}/"
  mapped "include:$key" || fail "$file includes <$header>; which Debian package gives it? (add it to the map)"
done < <(grep -rHoE '^\s*#\s*include\s*<[^>]+>' src tests bench web --include='*.cpp' --include='*.h' |
  sed -E 's/^([^:]+):.*<([^>]+)>.*/\1:\2/')

# Files of other packages the build reads.
while IFS=: read -r file path; do
  mapped "path:$path" || fail "$file reads $path; which Debian package gives it? (add it to the map)"
done < <(grep -HoE '/usr/share/[A-Za-z0-9._/-]+' Makefile $cmake_files | sort -u)

# Commands: the first word of each command in the scripts and the Makefile's
# recipes (a quoted word becomes Q, which is none). Words that name no program here, or one of a package every Debian
# has (Essential or required), pass; any other program must be in the map.
scripts=$(ls tests/e2e/*.sh tests/layers/*.sh tests/*.sh scripts/*.sh bench/*.sh web/*.sh .ci/run 2> /dev/null)
# shellcheck disable=SC2086
words=$({
  cat $scripts
  sed -n 's/^\t@\{0,1\}//p' Makefile | sed -E 's/\$\([A-Z_]+\)//g'
} | sed -E 's/(^|[[:space:]])#.*$//' | perl -0777 -pe 's/("(?:[^"\\]|\\.)*"|\x27[^\x27]*\x27)/Q/gs' |
  sed -E 's/(\|\||&&|\||;|\$\(|`|\(|\{|\bthen\b|\bdo\b|\belse\b|!)/\n/g' | sed -E 's/^[[:space:]]*//' |
  sed -E 's/^(if|while|until|exec|env|sudo|time|command -v|timeout [0-9.]+[a-z]?|xargs( -[0-9a-z]+)*) +//' |
  sed -E 's/^([A-Za-z_][A-Za-z0-9_]*=[^ ]* +)+//' | grep -vE '^[^ ]*=' | grep -oE '^[a-z][a-z0-9+._-]*' | sort -u)
# Less the scripts' own functions.
# shellcheck disable=SC2086
functions=" $(grep -hoE '^ *[a-zA-Z_][a-zA-Z0-9_-]*\(\) *\{' $scripts | tr -d ' (){' | tr '\n' ' ') "
# The programs among them that the map lacks, as "word path" (the path as
# dpkg knows it: before or after /usr merged).
unmapped=$(for w in $words; do
  [[ "$functions" == *" $w "* ]] && continue
  mapped "command:$w" && continue
  p=$(command -v "$w" 2> /dev/null) || continue
  [[ "$p" == /* ]] || continue
  echo "$w $(realpath "$p")"
done)
if command -v dpkg-query > /dev/null && [ -n "$unmapped" ]; then
  # shellcheck disable=SC2046 # paths without blanks
  owned=$(dpkg-query -S $(awk '{print $2; sub("^/usr", "", $2); print $2}' <<< "$unmapped") 2> /dev/null || true)
  while read -r word path; do
    package=$(grep -E ": (/usr)?${path#/usr}$" <<< "$owned" | head -1 | cut -d: -f1 | cut -d, -f1)
    [ -n "$package" ] || continue
    base=$(dpkg-query -W -f='${Essential} ${Priority}' "$package" 2> /dev/null || true)
    [[ "$base" == yes* || "$base" == *required ]] && continue
    fail "a script or the Makefile runs $word, from Debian's $package; add it to the map and to setup.sh"
  done <<< "$unmapped"
fi

# The page's npm packages come from its lock file, never from Debian.
for dep in $(sed -n '/"\(dev\)\{0,1\}[dD]ependencies"/,/}/p' web/package.json | grep -oE '"[^"]+": *"' | cut -d'"' -f2); do
  grep -q "\"node_modules/$dep\"" web/package-lock.json || fail "web/package.json needs $dep, which web/package-lock.json lacks"
done

[ "$faults" -eq 0 ] || exit 1
echo "PASS: setup_lists_test.sh"

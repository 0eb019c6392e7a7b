#!/usr/bin/env bash
# The install rules put the program, its manual and the examples under the
# prefix inside DESTDIR, and nothing the program needs stays in the source tree.
set -euo pipefail
BIN_DIR=$1
SRC_DIR=$2
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$WORK/root" cmake --install "$BIN_DIR" --prefix /usr/local > "$WORK/log" || fail "install: $(cat "$WORK/log")"
root="$WORK/root/usr/local"
for f in bin/tmsim share/man/man1/tmsim.1.gz share/doc/tmsim/copyright share/doc/tmsim/changelog.gz share/tmsim/examples/palindrome.tur share/tmsim/examples/palindrome.cases; do
  [ -f "$root/$f" ] || fail "not installed: $f"
done
[ -x "$root/bin/tmsim" ] || fail "tmsim is not executable"
for f in "$SRC_DIR"/../examples/*; do
  cmp -s "$f" "$root/share/tmsim/examples/$(basename "$f")" || fail "example differs: $(basename "$f")"
done

# The manual renders and covers every command.
MANWIDTH=80 man -l "$root/share/man/man1/tmsim.1.gz" > "$WORK/man" 2> "$WORK/man.err" || fail "man -l failed"
[ -s "$WORK/man.err" ] && fail "man warns: $(cat "$WORK/man.err")"
commands=$("$root/bin/tmsim" --help | sed -n '/^Befehle:/,/^$/p' | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p')
[ -n "$commands" ] || fail "no commands in the installed --help"
for word in $commands --cases --against --max-steps EXIT-CODES; do
  grep -q -- "$word" "$WORK/man" || fail "manual lacks $word"
done

# The manual names the examples' directory of the prefix it was installed under.
grep -q "^ */usr/local/share/tmsim/examples" "$WORK/man" || fail "manual lacks /usr/local/share/tmsim/examples"
DESTDIR="$WORK/usr" cmake --install "$BIN_DIR" --prefix /usr > "$WORK/log" || fail "install to /usr: $(cat "$WORK/log")"
MANWIDTH=80 man -l "$WORK/usr/usr/share/man/man1/tmsim.1.gz" > "$WORK/man.usr" 2>&1 || fail "man -l failed for /usr"
grep -q "^ */usr/share/tmsim/examples" "$WORK/man.usr" || fail "manual under /usr lacks /usr/share/tmsim/examples"
grep -q "/usr/local" "$WORK/man.usr" && fail "manual under /usr names /usr/local"

# The installed program runs an installed example from elsewhere.
cd "$WORK"
"$root/bin/tmsim" check --cases "$root/share/tmsim/examples/palindrome.cases" "$root/share/tmsim/examples/palindrome" \
  > "$WORK/check" || fail "installed check: $(cat "$WORK/check")"

# The installed program reads another simulator's machine (yaml-cpp at run time).
printf "input: '11'\nblank: ' '\nstart state: s\ntable:\n  s:\n    1: R\n    ' ': {L: done}\n  done:\n" > "$WORK/two.yaml"
"$root/bin/tmsim" run "$WORK/two.yaml" > "$WORK/yaml_run" || fail "installed run of a YAML machine: $(cat "$WORK/yaml_run")"
grep -q 'Schritte: 4' "$WORK/yaml_run" || fail "YAML machine ran differently: $(cat "$WORK/yaml_run")"

# The .deb depends on the runtime packages of the libraries the program links.
(cd "$BIN_DIR" && cpack -G DEB -B "$WORK/package" > "$WORK/cpack.log" 2>&1) || fail "cpack: $(cat "$WORK/cpack.log")"
depends=$(dpkg-deb -f "$WORK"/package/tmsim_*.deb Depends)
for lib in libyaml-cpp libpugixml libncursesw6 libstdc++6 libc6; do
  [[ "$depends" == *"$lib"* ]] || fail ".deb does not depend on $lib: $depends"
done
# Debian's own check of the package finds no error (warnings pass).
if command -v lintian > /dev/null; then
  lintian --fail-on error "$WORK"/package/tmsim_*.deb > "$WORK/lintian" 2>&1 || fail "lintian: $(cat "$WORK/lintian")"
fi

# Without dpkg-shlibdeps, or without file, there is no .deb at all: one
# without its dependencies would not run where the libraries are missing.
for hidden in dpkg-shlibdeps file; do
  mkdir -p "$WORK/bin-$hidden"
  for tool in cpack cmake dpkg dpkg-deb dpkg-shlibdeps file tar gzip strip objdump; do
    [ "$tool" == "$hidden" ] || ln -sf "$(command -v "$tool")" "$WORK/bin-$hidden/$tool"
  done
  rm -rf "$WORK/package"
  (cd "$BIN_DIR" && PATH="$WORK/bin-$hidden" cpack -G DEB -B "$WORK/package" > "$WORK/cpack.log" 2>&1) &&
    fail "cpack made a .deb without $hidden"
  grep -q "fehlt $hidden" "$WORK/cpack.log" || fail "cpack does not name $hidden: $(cat "$WORK/cpack.log")"
  compgen -G "$WORK/package/tmsim_*.deb" > /dev/null && fail "a .deb was left without $hidden"
done
echo "PASS: install_test.sh"

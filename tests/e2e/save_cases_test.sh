#!/usr/bin/env bash
# Saves as a normal user, where permissions bind: each case with the file's
# bytes before and after and what the prompt line says, then what the file
# carries besides its bytes. As root the program runs as nobody (setpriv), from
# a copy of the binary in a directory it can reach, and then once more as root
# itself, saving another user's file.
source "$(dirname "$0")/lib.sh" "$@"

FAILED='Speichern fehlgeschlagen'
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  chmod 755 "$E2E_WORK"
fi
mkdir "$E2E_WORK/bin"
cp "$E2E_BIN_DIR/tmsim" "$E2E_BIN_DIR/tmsim_screen_capture" "$E2E_WORK/bin/"
E2E_BIN_DIR="$E2E_WORK/bin"
files="$E2E_WORK"

# A full small file system where one can be mounted (as root); else the unit
# tests' failing write stands for it.
full=""
if [ "$(id -u)" -eq 0 ] && mkdir "$files/full" && mount -t tmpfs -o size=8k,mode=0777 tmsim-full "$files/full" 2> /dev/null; then
  full="$files/full"
  trap 'umount "$full" 2> /dev/null || true; e2e_cleanup' EXIT
  printf 'old full' > "$full/prog.tur"
  : > "$full/hard.tur"  # empty, so that no page of the disk is its own yet
  ln "$full/hard.tur" "$full/hard2.tur"
  head -c 100000 /dev/zero > "$full/filler" 2> /dev/null || true
else
  echo "no small file system mounted: the unit tests' failing write stands for a full one"
fi

printf 'old ro' > "$files/ro.tur"
# Attributes and an ACL entry to keep; a folder whose default ACL the new file
# must not take over from the old one; two names of one file; a loop of links;
# a file of the temporaries' old name that is the user's own.
printf 'old carried' > "$files/carried.tur"
setfacl -m u:4321:rw "$files/carried.tur"
setfattr -n user.note -v kept "$files/carried.tur"
mkdir "$files/defacl"
printf 'old plain' > "$files/defacl/plain.tur"
setfacl -d -m u:4321:rwx "$files/defacl"
printf 'old hard' > "$files/hard.tur"
ln "$files/hard.tur" "$files/hard2.tur"
ln -s loop2.tur "$files/loop.tur"
ln -s loop.tur "$files/loop2.tur"
echo precious > "$files/.tmsimABCDEF"
chmod 444 "$files/ro.tur"
mkdir "$files/rodir"
printf 'old in ro dir' > "$files/rodir/prog.tur"
chmod 666 "$files/rodir/prog.tur"
mkdir "$files/sub"
printf 'old real' > "$files/sub/real.tur"
ln -s sub/real.tur "$files/link.tur"
ln -s sub/made.tur "$files/dangling.tur"
long=$(printf 'l%.0s' {1..250})
[ "$(id -u)" -eq 0 ] && chown -R 65534:65534 "$files" && chown 0:0 "$files/bin" "$files/rodir/prog.tur" "$files/ro.tur"
chmod 555 "$files/rodir"
# Another user's file, writable by all, in a folder where only owners rename.
if [ "$(id -u)" -eq 0 ]; then
  mkdir -m 1777 "$files/sticky"
  printf 'old sticky' > "$files/sticky/other.tur"
  chmod 666 "$files/sticky/other.tur"
fi
[ -n "$full" ] && chown 65534:65534 "$full/prog.tur" "$full/hard.tur"

# `ref` is a save that must work, to compare with.
cd "$files"
e2e_launch 25 "${as_user[@]}"
e2e_wait_for 'ENDE'
e2e_script small_program

save() {
  e2e_keys s j
  e2e_type "$1"
  e2e_wait_for "Dateiname: ${1:0:10}"
  e2e_keys Enter
  e2e_wait_gone 'Dateiname'
}
save ref
e2e_shows "$FAILED" && e2e_fail "the plain save failed"
new=$(cat ref.tur)
[ -n "$new" ] || e2e_fail "no program saved"

# name typed | file that must hold the bytes afterwards | bytes: old text or "new" | message or ""
cases=(
  "ro|ro.tur|old ro|$FAILED"
  "rodir/prog|rodir/prog.tur|new|"
  "loop|loop.tur|link|$FAILED"
  "carried|carried.tur|new|"
  "defacl/plain|defacl/plain.tur|new|"
  "hard|hard2.tur|new|"
  "link|sub/real.tur|new|"
  "dangling|sub/made.tur|new|"
  "$long|$long.tur|new|"
)
# On the full disk also a file written in place: its room is asked for first.
[ -n "$full" ] && cases+=("full/prog|full/prog.tur|old full|$FAILED" "full/hard|full/hard2.tur||$FAILED")
[ -d sticky ] && cases+=("sticky/other|sticky/other.tur|new|")
for row in "${cases[@]}"; do
  IFS='|' read -r name file bytes message <<< "$row"
  label=${name:0:20}
  save "$name"
  if [ -n "$message" ]; then
    e2e_shows "$message" || e2e_fail "$label: no message"
  else
    e2e_shows "$FAILED" && e2e_fail "$label: reported as failed"
  fi
  [ "$bytes" == new ] && bytes=$new
  if [ "$bytes" == link ]; then
    [ -L "$file" ] || e2e_fail "$label: $file is no link any more"
  else
    [ "$(cat "$file")" == "$bytes" ] || e2e_fail "$label: $file holds '$(head -c 40 "$file")'"
  fi
  echo "$label: ${message:-saved}, $file as expected"
done
[ -L link.tur ] && [ -L dangling.tur ] || e2e_fail "a link was replaced by a file"
[ "$(stat -c %a ro.tur)" == 444 ] || e2e_fail "ro.tur changed its mode"
[ -L loop2.tur ] || e2e_fail "loop2.tur is no link any more"
[ "$(cat hard.tur)" == "$new" ] || e2e_fail "the other name of hard2.tur kept the old bytes"
getfacl -cp carried.tur | grep -qx 'user:4321:rw-' || e2e_fail "the ACL entry of carried.tur is gone"
[ "$(getfattr --only-values -n user.note carried.tur)" == kept ] || e2e_fail "user.note of carried.tur is gone"
getfacl -cp defacl/plain.tur | grep -q 'user:4321' && e2e_fail "defacl/plain.tur took the folder's default ACL"
[ "$(stat -c %U rodir/prog.tur)" == "$(stat -c %U rodir)" ] || [ "$(id -u)" -eq 0 ] ||
  e2e_fail "rodir/prog.tur changed its owner"
[ "$(cat .tmsimABCDEF)" == precious ] || e2e_fail "the user's .tmsimABCDEF is gone"
echo "carried: ACL, attribute and both names kept; .tmsimABCDEF kept"
left=$(find . -name '.tmsim-save-*' | wc -l)
[ "$left" -eq 0 ] || e2e_fail "$left temporary files left"
e2e_keys Escape
e2e_expect_exit 0
[ "$(id -u)" -eq 0 ] || {
  e2e_pass
  exit 0
}

# Root saving what another user owns, in that user's folder, and in place.
[ "$(stat -c %u:%g rodir/prog.tur)" == 0:0 ] || e2e_fail "rodir/prog.tur changed its owner"
[ "$(stat -c %u:%g sticky/other.tur)" == 0:0 ] || e2e_fail "sticky/other.tur changed its owner"
printf 'old owned' > owned.tur
chown 65534:65534 owned.tur
chmod 640 owned.tur
e2e_stop
e2e_launch 25
e2e_wait_for 'ENDE'
e2e_script small_program
save owned
e2e_shows "$FAILED" && e2e_fail "root's save failed"
[ "$(cat owned.tur)" == "$new" ] || e2e_fail "owned.tur holds '$(head -c 40 owned.tur)'"
[ "$(stat -c %u:%g:%a owned.tur)" == 65534:65534:640 ] || e2e_fail "owned.tur is now $(stat -c %u:%g:%a owned.tur)"
echo "owned: saved by root, still 65534:65534 and 640"
e2e_keys Escape
e2e_expect_exit 0
e2e_pass

#!/usr/bin/env bash
# What a new user meets on a bare machine: a fresh minimal Debian 12
# (debootstrap minbase with make, git and ca-certificates only), a clone of the
# committed HEAD in it, `make test` and `make package` there, `make package`
# alone on a second copy, that .deb installed on a third, bare one, the first
# where it was built, `tmsim --version` in both, and
# chromium (as setup.sh installs it) run headless. Prints
# what the set-up installs with and without Recommends, and the time of
# `make test`. Needs root (debootstrap, chroot, mount) and the network.
# Usage: test_debian.sh DIR [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || {
  echo "tmsim: make test-debian braucht root (debootstrap, chroot, mount)" >&2
  exit 1
}
dir=$(realpath -m "$1")
jobs=${2:-$(nproc)}
root=$dir/root
bare=$dir/bare
user=$dir/user
log=$dir/test-debian.log
commit=$(git rev-parse HEAD)
git diff --quiet HEAD || echo "Note: only the committed HEAD $commit is tested, not the changes beside it."

# The Debian mirror this machine's apt is configured with, deb.debian.org otherwise.
mirror() {
  local want=$1
  cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2> /dev/null | grep -v '^ *#' |
    grep -oE '(https?|file)://[^ ]+' | grep -E "/$want/?\$" | head -1 || true
}
main=$(mirror debian)
security=$(mirror debian-security)
main=${main:-http://deb.debian.org/debian}
security=${security:-http://deb.debian.org/debian-security}

unmount() {
  for r in "$root" "$bare" "$user"; do
    for m in dev/pts dev proc; do
      mountpoint -q "$r/$m" 2> /dev/null && umount -l "$r/$m"
    done
  done
  return 0
}
# One run at a time (the lock is on this script): a second would remove the
# first one's system under it.
exec 9< scripts/test_debian.sh
flock -n 9 || {
  echo "tmsim: make test-debian läuft schon" >&2
  exit 1
}
trap unmount EXIT
unmount
# Never into a mount left behind (a bound /dev).
grep -qF " $dir/" /proc/mounts && { echo "tmsim: noch eingehängt unter $dir" >&2; exit 1; }
rm -rf --one-file-system "$dir" && mkdir -p "$dir"
exec > >(tee "$log") 2>&1

scripts/setup.sh debootstrap
echo "== debootstrap bookworm from $main"
debootstrap --variant=minbase --include=make,git,ca-certificates bookworm "$root" "$main" > "$dir/debootstrap.log" ||
  {
    tail -20 "$dir/debootstrap.log"
    exit 1
  }
cat > "$root/etc/apt/sources.list" << EOF
deb $main bookworm main
deb $main bookworm-updates main
deb $security bookworm-security main
EOF
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp -a "$root" "$bare"
cp -a "$root" "$user"
for r in "$root" "$bare" "$user"; do
  mount -t proc proc "$r/proc"
  mount --bind /dev "$r/dev"
  mount --bind /dev/pts "$r/dev/pts"
done
inside() {
  local r=$1
  shift
  chroot "$r" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin TERM=xterm-256color LANG=C.UTF-8 \
    bash -c "$*"
}
echo "== packages on the bare system: $(inside "$root" "dpkg-query -W | wc -l")"

for r in "$root" "$user"; do
  git clone -q "$PWD" "$r/root/tmsim"
  git -C "$r/root/tmsim" checkout -q "$commit"
done
inside "$root" "apt-get update -q > /dev/null"

# Each group as setup.sh installs it now (without Recommends) and as it did
# before (with them): packages, download and disk.
counts() {
  inside "$root" "cd /root/tmsim && apt-get install --assume-no -o APT::Install-Recommends=$1 \$($2)" |
    grep -E 'newly installed|^Need to get|^After this' | tr '\n' ' '
}
for list in "scripts/setup.sh --list --tests" "scripts/setup.sh --list --tests --package --fuzz --web --browser" \
  "echo chromium"; do
  echo "== $list"
  echo "  with Recommends:    $(counts true "$list")"
  echo "  without Recommends: $(counts false "$list")"
done

echo "== make test (JOBS=$jobs)"
start=$(date +%s)
inside "$root" "cd /root/tmsim && make test JOBS=$jobs" > "$dir/make-test.log" 2>&1 || {
  tail -40 "$dir/make-test.log"
  echo "FAIL: make test on fresh Debian 12, log in $dir/make-test.log"
  exit 1
}
seconds=$(($(date +%s) - start))
tail -8 "$dir/make-test.log"
echo "== make test took $seconds s, $(inside "$root" "dpkg-query -W | wc -l") packages installed"

echo "== make package"
inside "$root" "cd /root/tmsim && make package JOBS=$jobs" > "$dir/make-package.log" 2>&1 || {
  tail -20 "$dir/make-package.log"
  echo "FAIL: make package on fresh Debian 12"
  exit 1
}
deb=$(cd "$root/root/tmsim/build" && ls tmsim_*.deb)

# What a user does who never ran the tests: make package after make run's
# build, with only what those two install.
echo "== make build, then make package, on a second fresh copy"
inside "$user" "cd /root/tmsim && make build JOBS=$jobs && make package JOBS=$jobs" > "$dir/user-package.log" 2>&1 || {
  tail -20 "$dir/user-package.log"
  echo "FAIL: make package after make build on fresh Debian 12"
  exit 1
}
grep -E '^(Installing|tmsim:)' "$dir/user-package.log" || true
echo "Depends: $(dpkg-deb -f "$user/root/tmsim/build/$deb" Depends)"

# The tested one where it was built, the user's on a bare system.
for r in "$root" "$bare"; do
  echo "== installing $deb in $(basename "$r")"
  from=$root
  [ "$r" == "$bare" ] && from=$user
  cp "$from/root/tmsim/build/$deb" "$r/root/"
  inside "$r" "apt-get update -q > /dev/null && apt-get install -y -q /root/$deb > /root/install.log 2>&1 &&
    grep 'newly installed' /root/install.log && tmsim --version" ||
    {
      echo "FAIL: the .deb does not install or run in $(basename "$r")"
      exit 1
    }
done
# Chromium without its Recommends runs headless (the browser tests need no more).
echo "== chromium headless"
page='<p id=x>nein</p><script>document.getElementById("x").textContent="ja"</script>'
inside "$root" "cd /root/tmsim && scripts/setup.sh --browser > /root/browser.log 2>&1 && echo '$page' > /root/page.html &&
  timeout 120 chromium --headless --no-sandbox --disable-gpu --dump-dom file:///root/page.html 2> /dev/null" |
  grep -qF '<p id="x">ja</p>' || {
  echo "FAIL: chromium does not run headless"
  exit 1
}
echo "chromium ran the page's script headless"
echo "PASS: make test ($seconds s) and make package on fresh Debian 12; the .deb runs there and on a bare system"

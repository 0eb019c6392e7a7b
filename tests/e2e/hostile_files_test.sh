#!/usr/bin/env bash
# Files no program file should be: the editor stays responsive, keeps its
# memory bounded and reports what it cannot load.
source "$(dirname "$0")/lib.sh" "$@"

mkfifo "$E2E_WORK/fifo.tur"
mkdir "$E2E_WORK/dir.tur"
ln -s /dev/zero "$E2E_WORK/zero.tur"
head -c 100000000 /dev/zero | tr '\0' 'x' > "$E2E_WORK/long.tur"
head -c 200000 /dev/urandom > "$E2E_WORK/garbage.tur"
printf 'Alphabet= "\0\0_1"\r\nStelle= \0\r\nEingabe= "\0\0"\r\n\0 ("\0",\0\0,\0)\r\n' > "$E2E_WORK/nul.tur"

e2e_start
e2e_script small_program
load() {
  e2e_keys l j
  e2e_type "$1"
  e2e_keys Enter
  # The command must come back, whatever the file: a FIFO must not block it.
  e2e_wait_gone 'Dateiname' 20
}
for name in fifo dir zero; do
  load "$name"
  e2e_wait_for 'Laden fehlgeschlagen' 20
  # The machine the user had is still there.
  e2e_screen | grep -q '"1"' || e2e_fail "loading $name lost the machine"
done
for name in long garbage nul; do
  load "$name"
  e2e_screen | grep -q 'fehlgeschlagen' && e2e_fail "$name reported as failed"
done
peak=$(awk '/VmHWM/ {print $2}' "/proc/$(e2e_pid)/status")
echo "peak resident memory: $((peak / 1024)) MB"
limit=65536
[ -n "${TMSIM_SANITIZED:-}" ] && limit=$((limit * 2))
[ "$peak" -lt "$limit" ] || e2e_fail "peak resident memory $peak kB"
e2e_keys Escape
e2e_expect_exit 0
e2e_pass

#!/bin/sh
# Checks the package's systemd units with systemd's own verifier, which needs no running systemd:
# a copy of them in WORK whose ExecStart names the built program (the verifier wants what they
# run to exist), with the manual page their Documentation= names where man finds it. Any word
# from the verifier fails the test.
# Usage: verify_units.sh UNITS_DIR PROGRAM MANUAL WORK
set -eu
units=$1 program=$2 manual=$3 work=$4
command -v systemd-analyze >/dev/null || { echo "SKIPPED: no systemd-analyze (package systemd; tools/setup installs it)"; exit 77; }
rm -rf "$work" && mkdir -p "$work/man/man1"
cp "$manual" "$work/man/man1/"
for unit in "$units"/*; do
  sed "s|/usr/bin/transfer-speed |$program |" "$unit" > "$work/$(basename "$unit")"
done
grep -q "^ExecStart=$program " "$work/transfer-speed-check@.service" || { echo "FAIL: the service does not run /usr/bin/transfer-speed"; exit 1; }
said=$(cd "$work" && MANPATH="$work/man" systemd-analyze verify ./transfer-speed-check@.service ./transfer-speed-check@.timer 2>&1) &&
  status=0 || status=$?
[ -z "$said" ] || printf '%s\n' "$said"
[ "$status" -eq 0 ] && [ -z "$said" ] || { echo "FAIL: systemd-analyze verify (status $status)"; exit 1; }
echo "systemd-analyze accepts the units"

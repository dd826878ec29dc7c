#!/usr/bin/bash
# Runs in the test guest as its first process, after tools/shares/init: starts both servers,
# mounts their shares and checks what transfer-speed does on each: behaviour only, never speed.
# Every check prints one line, PASS, FAIL or SKIP, the share and the check's name, and why; what
# it saw follows, indented. The last line is DONE; then the guest powers itself off.
here=$(dirname "$0")
program=$ts_program
export PATH=/usr/sbin:/usr/bin LC_ALL=C.UTF-8 HOME=/root
exec 3>/dev/ttyS1
stty -F /dev/ttyS1 raw -echo
say() { printf '%s\n' "$*" >&3; printf '%s\n' "$*"; }
detail() { sed 's/^/    /' >&3; }
power_off() { sync; say DONE; sleep 1; echo o > /proc/sysrq-trigger; sleep 60; }
trap power_off EXIT
source "$here/servers.sh"
source "$here/share_checks.sh"

mount /dev/vda /srv || { say "FAIL setup: the scratch disk could not be mounted"; exit; }
start_smb || { say "FAIL setup: smbd did not start"; exit; }
start_nfs || { say "FAIL setup: nfsd did not start"; exit; }
mount_smb /mnt/smb 2>&1 | detail
mountpoint -q /mnt/smb || { say "FAIL setup: the SMB share could not be mounted"; exit; }
mount_nfs /mnt/nfs 2>&1 | detail
mountpoint -q /mnt/nfs || { say "FAIL setup: the NFS share could not be mounted"; exit; }
say "the shares are up after $(cut -d' ' -f1 /proc/uptime) s:"
grep -E ' (cifs|nfs4) ' /proc/mounts | detail

mkdir -p /tmp/sources
head -c 6M /dev/urandom > /tmp/sources/small
# Big enough to be mid-copy for a while under emulation, small enough for the guest's memory
# (it lies in memory here, and again on the server's side).
head -c 384M /dev/urandom > /tmp/sources/big

for share in smb nfs; do
  check_share "$share"
done

# The two servers of the test guest and their mounts, sourced by checks.sh. Each server shares
# a folder of its own on the guest's scratch disk, seen by the checks at its server-side path too.
smb_folder=/srv/smb
nfs_folder=/srv/nfs
smb_user=shareuser
smb_password=throwaway-guest-only

start_smb() {
  mkdir -p "$smb_folder" /var/lib/samba/private /var/cache/samba /var/log/samba /run/samba
  cp "$here/smb.conf" /etc/samba/smb.conf
  id "$smb_user" >/dev/null 2>&1 || /usr/sbin/useradd -M -s /usr/sbin/nologin "$smb_user"
  printf '%s\n%s\n' "$smb_password" "$smb_password" | /usr/bin/smbpasswd -s -a "$smb_user" >/dev/null
  /usr/sbin/smbd --foreground --no-process-group --debug-stdout >/var/log/samba/smbd.out 2>&1 &
  smbd_pid=$!
  wait_for_port 445 || { echo "smbd did not start:"; ls /proc/$smbd_pid; cat /proc/net/tcp; tail -20 /var/log/samba/smbd.out; return 1; }
}

# smbd and every child it forked for a connection.
stop_smb() {
  local pids
  pids=$(ps_children "$smbd_pid")
  kill -KILL "$smbd_pid" $pids 2>/dev/null
  wait "$smbd_pid" 2>/dev/null
  smbd_pid=
}

start_nfs() {
  mkdir -p "$nfs_folder" /var/lib/nfs/v4recovery /run/rpcbind
  : > /var/lib/nfs/etab; : > /var/lib/nfs/rmtab
  # The export is the root of NFSv4's tree: above it lies the 9p root, which nfsd cannot export.
  echo "$nfs_folder 127.0.0.1(rw,sync,no_subtree_check,no_root_squash,fsid=0)" > /etc/exports
  /usr/sbin/rpcbind || return 1
  mountpoint -q /proc/fs/nfsd || mount -t nfsd nfsd /proc/fs/nfsd || return 1
  # The grace after a start holds back every open for writing, 90 s unless told.
  echo 10 > /proc/fs/nfsd/nfsv4gracetime
  echo 10 > /proc/fs/nfsd/nfsv4leasetime
  /usr/sbin/exportfs -r || return 1
  /usr/sbin/rpc.mountd || return 1
  restart_nfsd
}

restart_nfsd() { /usr/sbin/rpc.nfsd -N 3 4 && wait_for_port 2049; }
stop_nfsd() { /usr/sbin/rpc.nfsd 0; }

mount_smb() {  # MOUNTPOINT [EXTRA_OPTIONS]
  mkdir -p "$1"
  mount -t cifs //127.0.0.1/share "$1" \
    -o "vers=3.1.1,username=$smb_user,password=$smb_password${2:+,$2}"
}

mount_nfs() {  # MOUNTPOINT [EXTRA_OPTIONS]
  mkdir -p "$1"
  mount -t nfs4 -o "vers=4.2${2:+,$2}" 127.0.0.1:/ "$1"
}

wait_for_port() {  # PORT: until something listens on it, at most 30 s
  local hex i
  hex=$(printf ':%04X ' "$1")
  for i in $(seq 60); do
    grep -q "$hex" /proc/net/tcp /proc/net/tcp6 2>/dev/null && return 0
    sleep 0.5
  done
  return 1
}

ps_children() {  # PID: its children, their children and so on
  local child
  for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
    echo "$child"; ps_children "$child"
  done
}

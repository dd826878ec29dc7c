# The checks that checks.sh runs on each share, sourced by it. Each sees the share at its client
# mount ($mnt) and at the server's own folder ($srv), where what the program left is looked at
# without the client's caches in the way.
# The program's own texts (measure/text/messages.h), as it prints them.
same_file_text='転送元と転送先のファイルが同一です'
copy_failed_text='ファイルのコピーに失敗しました'

check_share() {  # smb|nfs
  share=$1
  mnt=/mnt/$share
  out=/tmp/out/$share
  mkdir -p "$out"
  case $share in
    smb) srv=$smb_folder protocol='SMB 3.1.1' ;;
    nfs) srv=$nfs_folder protocol='NFS 4.2' ;;
  esac
  check_copy_options
  check_drive_line
  check_never_offloaded
  check_same_file
  check_planted_links
  check_stop
  check_folder_source
  # Last: the server is stopped part way.
  check_dead_server
}

result() { say "$1 $share $2: $3"; }
pass() { result PASS "$@"; }
fail() { result FAIL "$@"; }
skip() { result SKIP "$@"; }

# run_program NAME ARGUMENTS...: its output in $out/NAME.out and .err, its status in $status.
run_program() {
  local name=$1; shift
  "$program" --no-history --quiet "$@" > "$out/$name.out" 2> "$out/$name.err"
  status=$?
}
show() {  # NAME: what the run printed, for the log
  { echo "exit status $status"; cat "$out/$1.out" "$out/$1.err"; } | detail
}
json_get() {  # FILE KEY...: that member of the JSON in FILE
  /usr/bin/python3 -c 'import json, sys
v = json.load(open(sys.argv[1]))
for k in sys.argv[2:]: v = v[k]
print(v)' "$@"
}
hidden_names() { find "$srv" -name '.transfer-speed-*' -printf '%P (%s bytes)\n'; }
# A stop that a write to the share did not answer within the program's limit ends the caller at
# once, and leaves the measurement's process waiting for the server, which then removes what it
# made: that process, named on NAME's standard error, is waited for (up to 120 s) before the
# share is looked at.
wait_left_process() {  # NAME
  local pid i
  pid=$(sed -n 's/^.*: PID \([0-9][0-9]*\)$/\1/p' "$out/$1.err" | head -1)
  [ -n "$pid" ] || return 0
  echo "the stop left process $pid waiting for the server; waiting for it to end" | detail
  for i in $(seq 1200); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
}

# Starts the program in the background with SIGINT at its usual action (a background job of
# a script starts with it ignored, and the program keeps an ignored signal ignored), and waits
# until a hidden name on the server's side holds a part of the copy: the copy is then under way.
start_copy() {  # NAME ARGUMENTS...
  local name=$1 i
  shift
  /usr/bin/env --default-signal=INT "$program" --no-history --quiet "$@" \
    > "$out/$name.out" 2> "$out/$name.err" &
  copy_pid=$!
  seen_hidden=
  for i in $(seq 1200); do
    kill -0 "$copy_pid" 2>/dev/null || return 1
    # The hidden file, or a file in the hidden folder a tree is copied into.
    seen_hidden=$(find "$srv" -type f \( -name '.transfer-speed-*' -o -path '*/.transfer-speed-*/*' \) \
                    -size +1M -printf '%P %s\n' | head -1)
    [ -n "$seen_hidden" ] && return 0
    sleep 0.1
  done
  return 1
}

check_copy_options() {
  rm -rf "${srv:?}"/*
  run_program options --yes --verify --split --repeat 2 /tmp/sources/small "$mnt/copy"
  show options
  local left
  left=$(hidden_names)
  if [ "$status" -eq 0 ] && cmp -s /tmp/sources/small "$srv/copy" && [ -z "$left" ]; then
    pass copy-options "--verify --split --repeat 2 copied; the server's file equals the source, no hidden name left"
  else
    fail copy-options "status $status; the server's file: $(cmp /tmp/sources/small "$srv/copy" 2>&1 || echo equal); hidden names: ${left:-none}"
  fi
  run_program discard --discard --verify /tmp/sources/small "$mnt/discarded"
  show discard
  left=$(hidden_names)
  if [ "$status" -eq 0 ] && [ ! -e "$srv/discarded" ] && [ -z "$left" ]; then
    pass discard "--discard --verify measured and left nothing on the server"
  else
    fail discard "status $status; on the server: $(ls -A "$srv" | tr '\n' ' ')"
  fi
}

check_drive_line() {
  local line
  line=$(grep '^転送先:' "$out/options.out" | head -1)
  echo "the drive line: $line" | detail
  if [[ $line == *"($protocol"* ]]; then
    pass drive-line "names $protocol: $line"
  else
    fail drive-line "does not name $protocol: '$line'"
  fi
}

# What the client sent: NFS counts each operation per mount; the cifs client counts per share.
nfs_counters() {
  awk -v mnt="$mnt" '
    $1 == "device" { on = ($5 == mnt) }
    on && $1 == "bytes:" { written = $7 }
    on && ($1 == "COPY:" || $1 == "CLONE:") { offloads += $2 }
    END { print offloads + 0, written + 0 }' /proc/self/mountstats
}
smb_written() {
  awk '/Bytes written:/ { for (i = 1; i < NF; i++) if ($i == "written:") w += $(i + 1) }
       END { print w + 0 }' /proc/fs/cifs/Stats
}

check_never_offloaded() {
  local size before after offloads written method
  size=$(stat -c %s /tmp/sources/small)
  if [ "$share" = nfs ]; then before=$(nfs_counters); else before="0 $(smb_written)"; fi
  run_program offload --yes --json /tmp/sources/small "$mnt/offload"
  if [ "$share" = nfs ]; then after=$(nfs_counters); else after="0 $(smb_written)"; fi
  method=$(json_get "$out/offload.out" method 2>/dev/null)
  offloads=$(( ${after% *} - ${before% *} ))
  written=$(( ${after#* } - ${before#* } ))
  {
    echo "exit status $status, method $method"
    echo "counters before: $before, after: $after (server-side copies, bytes written)"
    if [ "$share" = smb ]; then cat /proc/fs/cifs/Stats
    else awk -v mnt="$mnt" '$1 == "device" { on = ($5 == mnt) } on && $1 ~ /^(bytes|WRITE|COPY|CLONE):$/' /proc/self/mountstats
    fi
  } | detail
  if [ "$status" -eq 0 ] && [ "$offloads" -eq 0 ] && [ "$written" -ge "$size" ] &&
     [[ $method == splice || $method == sendfile || $method == read/write ]]; then
    pass never-offloaded "$method; $written bytes went over the wire for $size, no server-side copy"
  else
    fail never-offloaded "status $status, method '$method', $offloads server-side copies, $written bytes written for $size"
  fi
}

# The same file under two names: at the server's folder and through the share, which lie on
# different devices. Refused before anything is touched is best; the manual (OUTPUT) allows
# finding it only once the destination's name is deleted, the copy then made from the held
# source. Either way the file's data must survive.
check_same_file() {
  local direction source destination inode_before outcome found
  for direction in server-to-share share-to-server; do
    head -c 1M /dev/urandom > "$srv/a"
    cp "$srv/a" /tmp/a.orig
    if [ $direction = server-to-share ]; then source=$srv/a destination=$mnt/a
    else source=$mnt/a destination=$srv/a; fi
    inode_before=$(stat -c %i "$srv/a")
    run_program "same-$direction" --yes --json "$source" "$destination"
    show "same-$direction"
    outcome=$(json_get "$out/same-$direction.out" outcome 2>/dev/null)
    found=no
    grep -q "$same_file_text" "$out/same-$direction.err" && found=yes
    if ! cmp -s /tmp/a.orig "$srv/a"; then
      fail "same-file $direction" "the file's data is lost (status $status, outcome '$outcome', same-file text: $found; at its name now: $(ls -l "$srv/a" 2>&1))"
    elif [ "$status" -eq 1 ] && [ "$outcome" = "same file" ] && [ $found = yes ] &&
         [ "$(stat -c %i "$srv/a")" = "$inode_before" ]; then
      pass "same-file $direction" "refused with the same-file text, status 1; the file is untouched"
    elif [ "$status" -eq 0 ] && [ $found = yes ]; then
      pass "same-file $direction" "not refused: found only after its name was deleted (as OUTPUT allows); status 0, the same-file text, the data kept in a new file (inode $inode_before -> $(stat -c %i "$srv/a"))"
    else
      fail "same-file $direction" "status $status, outcome '$outcome', same-file text: $found"
    fi
  done
}

# A link planted on the server's side at the destination's name: one inside the share, one to a
# file of the guest's own outside it (which the client would reach, were the link followed).
check_planted_links() {
  local name target
  for name in inside outside; do
    if [ $name = inside ]; then target=$srv/target; else target=/tmp/outside-target; fi
    printf 'the target of a planted link\n' > "$target"
    cp "$target" /tmp/target.orig
    ln -sfn "$target" "$srv/link-$name"
    run_program "link-$name" --yes /tmp/sources/small "$mnt/link-$name"
    show "link-$name"
    ls -l "$srv/link-$name" 2>&1 | detail
    if cmp -s /tmp/target.orig "$target"; then
      pass "planted-link $name" "its target is unchanged (status $status; at the name now: $(stat -c %F "$srv/link-$name" 2>&1))"
    else
      fail "planted-link $name" "the link was followed: its target $target was written"
    fi
  done
}

check_stop() {
  rm -f "$srv/stopped"
  if ! start_copy stop --json /tmp/sources/big "$mnt/stopped"; then
    wait "$copy_pid"; status=$?
    show stop
    fail stop "the copy ended (status $status) before any of it reached the server"
    return
  fi
  local at_name=no
  [ -e "$srv/stopped" ] && at_name=yes
  kill -INT "$copy_pid"
  wait "$copy_pid"; status=$?
  show stop
  wait_left_process stop
  local outcome left
  outcome=$(json_get "$out/stop.out" outcome 2>/dev/null)
  left=$(hidden_names)
  echo "mid-copy on the server: $seen_hidden bytes; left after the stop: ${left:-nothing}" | detail
  if [[ $seen_hidden =~ ^\.transfer-speed-[A-Za-z0-9]{8}\  ]] && [ $at_name = no ]; then
    pass hidden-name "the copy was made under ${seen_hidden%% *}, nothing at its name meanwhile"
  else
    fail hidden-name "mid-copy the server had '$seen_hidden', and at the name: $at_name"
  fi
  if [ "$status" -eq 130 ] && [ "$outcome" = stopped ] && [ -z "$left" ] && [ ! -e "$srv/stopped" ]; then
    pass stop "SIGINT mid-copy: status 130, outcome stopped, nothing left on the server"
  else
    fail stop "status $status, outcome '$outcome', left: ${left:-nothing}, at the name: $(ls -d "$srv/stopped" 2>&1)"
  fi
}

# A folder as the source, where the build under test copies one.
folder_source_works() {
  if [ -z "${folder_source:-}" ]; then
    rm -rf /tmp/tree /tmp/tree-probe
    mkdir -p /tmp/tree/sub/deeper
    head -c 300K /dev/urandom > /tmp/tree/one
    head -c 2M /dev/urandom > /tmp/tree/sub/two
    printf 'three\n' > /tmp/tree/sub/deeper/three
    "$program" --no-history --quiet /tmp/tree /tmp/tree-probe > /tmp/tree-probe.log 2>&1 &&
      diff -r /tmp/tree /tmp/tree-probe > /dev/null && folder_source=yes || folder_source=no
    # A tree with the big file in it, to stop part way.
    mkdir -p /tmp/bigtree/sub && printf 'first\n' > /tmp/bigtree/first &&
      ln -f /tmp/sources/big /tmp/bigtree/sub/big
  fi
  [ "$folder_source" = yes ]
}

check_folder_source() {
  if ! folder_source_works; then
    skip folder-source "this build does not copy a folder: $(head -c 300 /tmp/tree-probe.log | tr '\n' ' ')"
    return
  fi
  run_program tree /tmp/tree "$mnt/tree"
  show tree
  if [ "$status" -eq 0 ] && diff -r /tmp/tree "$srv/tree" 2>&1 | detail && diff -qr /tmp/tree "$srv/tree" > /dev/null; then
    pass folder-source "the tree copied, equal on the server (diff -r)"
  else
    fail folder-source "status $status; diff -r says: $(diff -qr /tmp/tree "$srv/tree" 2>&1 | head -3 | tr '\n' ' ')"
  fi
  rm -rf "$srv/bigtree"
  if ! start_copy bigtree /tmp/bigtree "$mnt/bigtree"; then
    wait "$copy_pid"; status=$?
    fail folder-source-stop "the copy ended (status $status) before its big file was under way"
    return
  fi
  kill -INT "$copy_pid"
  wait "$copy_pid"; status=$?
  show bigtree
  wait_left_process bigtree
  local left
  left=$(hidden_names)
  echo "mid-copy on the server: $seen_hidden bytes; left after the stop: ${left:-nothing}" | detail
  if [ "$status" -eq 130 ] && [ -z "$left" ] && [ ! -e "$srv/bigtree" ]; then
    pass folder-source-stop "SIGINT mid-tree: status 130, nothing left on the server"
  else
    fail folder-source-stop "status $status, left: ${left:-nothing}, at the name: $(ls -d "$srv/bigtree" 2>&1)"
  fi
}

# The server stops answering part way, on a soft mount: the copy must end with an error within
# the mount's timeouts and leave the destination's name as it was (here: nothing at it). Still
# running after $dead_server_wait s, the program fails the check, with where it waits, unless it
# waits inside the share's client in the kernel: cifs waits for the server's credits to write
# back, soft mount or not, as a hard mount waits. The server then comes back, so that the
# program can end (it must then end as above) and the checks go on.
dead_server_wait=120
# The kernel stacks of the program's threads: the command's, and those of the process of its own
# its measurement runs in.
copy_stacks() {
  local child
  cat /proc/"$copy_pid"/task/*/stack 2>/dev/null
  for child in $(cat /proc/"$copy_pid"/task/*/children 2>/dev/null); do
    cat /proc/"$child"/task/*/stack 2>/dev/null
  done
}
check_dead_server() {
  local soft=/mnt/$share-soft
  case $share in
    smb) mount_smb "$soft" "soft,echo_interval=1" 2>&1 | detail ;;
    nfs) mount_nfs "$soft" "soft,timeo=10,retrans=2,nosharecache" 2>&1 | detail ;;
  esac
  mountpoint -q "$soft" || { fail dead-server "the soft mount could not be made"; return; }
  grep " $soft " /proc/mounts | detail
  rm -f "$srv/dead"
  if ! start_copy dead /tmp/sources/big "$soft/dead"; then
    wait "$copy_pid"; status=$?
    show dead
    fail dead-server "the copy ended (status $status) before any of it reached the server"
    return
  fi
  local stopped_at=$SECONDS waited ended=yes at_name=no held_by=""
  case $share in
    smb) stop_smb ;;
    nfs) stop_nfsd ;;
  esac
  wait_for_end "$copy_pid" "$dead_server_wait" || ended=no
  waited=$((SECONDS - stopped_at))
  # Looked at before the server is back, which might let a blocked program go on and name it.
  [ -e "$srv/dead" ] && at_name=yes
  if [ $ended = no ]; then
    { echo "still running $waited s after the server stopped; where it waits:"
      grep -h State /proc/"$copy_pid"/status
      copy_stacks
    } | detail
    held_by=$(copy_stacks |
              grep -m1 -oE '[a-z0-9_]+\+0x[0-9a-f]+/0x[0-9a-f]+ \[(cifs|nfs|nfsv4|sunrpc)\]')
  fi
  case $share in
    smb) start_smb ;;
    nfs) restart_nfsd ;;
  esac
  if [ $ended = no ] && ! wait_for_end "$copy_pid" 120; then
    kill -KILL "$copy_pid"
    wait_for_end "$copy_pid" 10 || echo "still there after SIGKILL: left behind" | detail
  fi
  kill -0 "$copy_pid" 2>/dev/null || { wait "$copy_pid"; status=$?; }
  show dead
  local left
  left=$(hidden_names)
  echo "ended $waited s after the server stopped; at the name: $at_name; hidden names left: ${left:-none}" | detail
  local ended_well=no
  [ "$status" -eq 1 ] && grep -q "$copy_failed_text" "$out/dead.err" && [ $at_name = no ] && ended_well=yes
  if [ $ended = no ] && [ -z "$held_by" ]; then
    fail dead-server "still running $waited s after the server stopped, not in the share's client (see where above); at the name: $at_name"
  elif [ $ended = no ] && [ $ended_well = yes ]; then
    pass dead-server "held $waited s by the kernel's client ($held_by) until the server came back; then status 1 and its copy-failed text, nothing at the name"
  elif [ $ended_well = yes ]; then
    pass dead-server "ended with status 1 and its copy-failed text after $waited s; nothing at the name (hidden names left: ${left:-none})"
  else
    fail dead-server "status $status after $waited s; at the name: $at_name"
  fi
}

wait_for_end() {  # PID SECONDS: true once it has ended (still to be waited for)
  local until=$((SECONDS + $2)) state
  while [ $SECONDS -lt $until ]; do
    read -r _ _ state _ < /proc/"$1"/stat 2>/dev/null || return 0
    [ "$state" = Z ] && return 0
    sleep 0.2
  done
  return 1
}

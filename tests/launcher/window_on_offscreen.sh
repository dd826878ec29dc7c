#!/bin/sh
# `transfer-speed` without arguments, on Qt's offscreen platform, becomes the built window's
# program: the same process, now running it, which its stop signal then ends.
# Usage: window_on_offscreen.sh PROGRAM WINDOW_PROGRAM
set -u
program=$1 window=$(realpath "$2")
QT_QPA_PLATFORM=offscreen "$program" & pid=$!
running=
i=0
while [ $i -lt 200 ]; do
  [ "$(readlink "/proc/$pid/exe")" = "$window" ] && { running=yes; break; }
  kill -0 $pid 2>/dev/null || break
  sleep 0.05; i=$((i + 1))
done
now=$(readlink "/proc/$pid/exe")
kill -TERM $pid 2>/dev/null
wait $pid; status=$?
[ -n "$running" ] || { echo "FAIL: process $pid ran '$now', never $window; it ended with $status"; exit 1; }
echo "process $pid became $window, and ended with $status on SIGTERM"

#!/bin/sh
# The launcher's StartupWMClass is the class X11 gives the program's window, so that the desktop
# groups the window with its launcher. Starts the program on a virtual X server to see.
# Usage: window_class.sh PROGRAM LAUNCHER
set -eu
# The window goes to the virtual X server, whatever platform the calling environment names.
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
if [ "${1:-}" = --on-display ]; then
  "$2" & pid=$!
  i=0
  while [ $i -lt 50 ]; do
    for window in $(xwininfo -root -children | awk '/^ +0x/ { print $1 }'); do
      class=$(xprop -id "$window" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = //p')
      if [ -n "$class" ]; then kill $pid; echo "$class"; exit 0; fi
    done
    kill -0 $pid 2>/dev/null || { echo "the program ended before showing a window" >&2; exit 1; }
    sleep 0.2; i=$((i + 1))
  done
  kill $pid; echo "no window with a WM_CLASS within 10 seconds" >&2; exit 1
fi

program=$1 launcher=$2
wanted=$(sed -n 's/^StartupWMClass=//p' "$launcher")
[ -n "$wanted" ] || { echo "FAIL: $launcher has no StartupWMClass"; exit 1; }
# WM_CLASS is: "instance", "class"
got=$(timeout 60 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" --on-display "$program")
class=$(printf '%s\n' "$got" | sed -n 's/^"[^"]*", "\([^"]*\)"$/\1/p')
echo "WM_CLASS = $got; StartupWMClass = $wanted"
[ "$class" = "$wanted" ] || { echo "FAIL: the window's class is '$class', the launcher says '$wanted'"; exit 1; }

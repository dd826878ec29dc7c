#!/bin/sh
# The command line maps none of Qt's libraries, neither as its own needs nor through another
# library's: its start is then the C library's and SQLite's.
# Usage: links_no_qt.sh PROGRAM
set -u
program=$1
needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
[ -n "$needed" ] || { echo "FAIL: readelf shows no needed library of $program"; exit 1; }
echo "$program needs: $(echo $needed)"
qt=$( { printf '%s\n' "$needed"; ldd "$program"; } | grep -i 'libqt') &&
  { echo "FAIL: $program maps the window's libraries:"; printf '%s\n' "$qt"; exit 1; }
echo "no Qt among them"

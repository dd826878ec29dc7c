#!/bin/bash
# How `transfer-speed` without arguments becomes the window's program, on copies of the program
# laid out in a temporary folder as the build and the package lay them out, with a stand-in
# window that reports what it was given.
# Usage: launch_window.sh PROGRAM STAND_IN WINDOW_FROM_BIN
#   WINDOW_FROM_BIN: the window's place relative to the program's folder, "none" for a build
#   without the window.
set -u
# A window started by mistake in the program's own process ends at once, for want of a display.
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
program=$1 stand_in=$2 window_from_bin=$3
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# A tree of its own: TREE/bin/transfer-speed, and the window at its place when given one.
layout() {  # tree, what the window's place holds: stand-in | none | folder | not-executable
  mkdir -p "$1/bin" && cp "$program" "$1/bin/transfer-speed"
  [ "$window_from_bin" != none ] || return 0
  window=$1/bin/$window_from_bin
  mkdir -p "$(dirname "$window")"
  case $2 in
    stand-in) cp "$stand_in" "$window" ;;
    folder) mkdir "$window" ;;
    not-executable) cp "$stand_in" "$window" && chmod a-x "$window" ;;
  esac
}

if [ "$window_from_bin" = none ]; then
  layout "$scratch/t" none
  err=$("$scratch/t/bin/transfer-speed" 2>&1 >/dev/null); status=$?
  [ $status -eq 1 ] || fail "a build without the window: status $status, not 1"
  [ "$err" = "transfer-speed: このビルドにはウィンドウがありません。ウィンドウなしで測るには: $scratch/t/bin/transfer-speed SOURCE DESTINATION" ] ||
    fail "a build without the window says: $err"
  [ $failures -eq 0 ] && echo "a build without the window says so" && exit 0
  exit 1
fi

# Without arguments: the stand-in runs in the program's place, with its argv[0], no argument
# added, and the environment; also where the program is started through a link elsewhere, and
# by a name of the caller's choosing.
layout "$scratch/t" stand-in
mkdir "$scratch/elsewhere" && ln -s "$scratch/t/bin/transfer-speed" "$scratch/elsewhere/ts"
while IFS='|' read -r how name command; do
  out=$(cd "$scratch" && LAUNCH_MARK="kept $how" bash -c "$command" 2>&1); status=$?
  expected="argc=1
argv[0]=$name
LAUNCH_MARK=kept $how"
  [ $status -eq 7 ] && [ "$out" = "$expected" ] ||
    fail "started $how: status $status (the stand-in's is 7), said:
$out"
done <<CASES
by its path|t/bin/transfer-speed|exec t/bin/transfer-speed
through a link|elsewhere/ts|exec elsewhere/ts
by another name|some name|exec -a 'some name' t/bin/transfer-speed
CASES

# With arguments it is the command line and never starts the window.
out=$("$scratch/t/bin/transfer-speed" --version 2>&1); status=$?
case $out in
  *argc=*) fail "--version started the window: $out" ;;
  *) [ $status -eq 0 ] || fail "--version: status $status: $out" ;;
esac

# A window that cannot be started: its place says why, and how to measure without it, status 1.
for held in none folder not-executable; do
  tree=$scratch/$held
  layout "$tree" "$held"
  err=$("$tree/bin/transfer-speed" 2>&1 >/dev/null); status=$?
  window=$(realpath -m "$tree/bin/$window_from_bin")
  [ $status -eq 1 ] || fail "window's place holding $held: status $status, not 1"
  case $err in
    "transfer-speed: ウィンドウを起動できません: $window ("*")。ウィンドウなしで測るには: $tree/bin/transfer-speed SOURCE DESTINATION") ;;
    *) fail "window's place holding $held: the program said: $err" ;;
  esac
done

[ $failures -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "transfer-speed starts its window's program, and says where it cannot"

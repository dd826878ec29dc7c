#!/bin/sh
# Checks that the package's programs are hardened as Debian's own programs are, as
# hardening-check (devscripts) reads it from the binary: no check it can decide says "no".
# Usage: check_hardening.sh DEB_DIR VERSION CXX_COMPILER
set -eu
dir=$1 version=$2 cxx=$3
arch=$(dpkg --print-architecture)
deb=$dir/transfer-speed_${version}_$arch.deb
command -v hardening-check >/dev/null || { echo "FAIL: no hardening-check (tools/setup installs devscripts)"; exit 1; }
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# Both programs: the command line, and the window's program it starts.
for program in "$tree/usr/bin/transfer-speed" "$tree/usr/libexec/transfer-speed/transfer-speed-window"; do
  echo "${program#"$tree"}:"
  report=$(hardening-check "$program" | tail -n +2) || true
  printf '%s\n' "$report"
  printf '%s\n' "$report" | grep -q '^ Position Independent Executable: ' || fail "hardening-check gave no report"

  # "unknown" is where the binary holds nothing to judge by: stack clash protection shows only in
  # functions whose frame needs probing page by page in a loop, and fortified functions only
  # where the program calls the C library's string and memory functions.
  refused=$(printf '%s\n' "$report" | grep -v -e ': yes' -e ': unknown' -e '^ Control flow integrity: no') || true
  [ -z "$refused" ] || fail "hardening-check says:
$refused"

  # Control flow protection (-fcf-protection) is marked on a program only when every object linked
  # into it carries the marking, the C library's start files among them. Debian 12's glibc builds
  # them without, so no program of its toolchain is marked. Where the start files have it, the
  # program must have it too; where not, the program's own code must still begin its functions
  # with the landing instruction: main, as _start hands it to __libc_start_main. hardening-check
  # knows only x86's marking.
  if printf '%s\n' "$report" | grep -q '^ Control flow integrity: no'; then
    start_files=$("$cxx" -print-file-name=Scrt1.o)
    case $arch in
      amd64)
        if readelf -n "$start_files" | grep -q 'x86 feature: IBT, SHSTK'; then
          fail "control flow protection is not marked, though $start_files carries it"
        else
          echo "Control flow integrity cannot be marked: $start_files does not carry IBT and SHSTK"
          entry=$(readelf -h "$program" | awk '$1 == "Entry" { print $4 }')
          main=$(objdump -d --start-address="$entry" --stop-address=$((entry + 64)) "$program" |
                 sed -n 's/.*lea .*,%rdi *# *\([0-9a-f]*\).*/\1/p' | head -n 1)
          if [ -z "$main" ]; then
            fail "no main found where _start (at $entry) hands it on"
          else
            first=$(objdump -d --no-show-raw-insn --start-address=0x"$main" --stop-address=$((0x$main + 4)) "$program" |
                    awk -F'\t' 'NF > 1 { print $2; exit }')
            [ "$first" = endbr64 ] || fail "main (0x$main) begins with '$first', not endbr64: built without -fcf-protection"
          fi
        fi ;;
      *) echo "Control flow integrity is not judged on $arch: hardening-check looks for x86's marking" ;;
    esac
  fi
done

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "the package's programs are hardened"

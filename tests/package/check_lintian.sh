#!/bin/sh
# Checks the package with lintian, Debian's own checks, down to its informational and pedantic
# tags: no error, no warning, and no other tag unless it is accepted below with its reason.
# Usage: check_lintian.sh DEB_DIR VERSION
set -eu
dir=$1 version=$2
deb=$dir/transfer-speed_${version}_$(dpkg --print-architecture).deb
command -v lintian >/dev/null || { echo "FAIL: no lintian (tools/setup installs it)"; exit 1; }

# Accepted tags, one a line as lintian names them, each after a comment with its reason.
accepted=""

# lintian warns when it runs as root, as the tests may; it only reads the package.
tags=$(lintian --display-info --pedantic --display-experimental "$deb" 2>&1 |
       grep -v '^running with root privileges is not recommended!$') || true
[ -z "$tags" ] || printf '%s\n' "$tags"
failures=0
for tag in $(printf '%s\n' "$tags" | sed -n 's/^[EWIPX]: [^ ]*: \([^ ]*\).*/\1/p' | sort -u); do
  printf '%s\n' "$accepted" | grep -Fqx "$tag" && continue
  echo "FAIL: lintian tag $tag"
  failures=$((failures + 1))
done
# A line lintian gives that is no tag at all (it could not read the package, say) fails too.
others=$(printf '%s\n' "$tags" | grep -v -e '^[EWIPXON]: ' -e '^$') || true
[ -z "$others" ] || { echo "FAIL: lintian did not check the package:"; printf '%s\n' "$others"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "lintian accepts transfer-speed_${version}"

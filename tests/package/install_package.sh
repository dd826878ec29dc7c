#!/bin/sh
# Installs the Debian package the way a person would (apt, from the file), starts the installed
# program on a virtual X server, removes the package again and checks that none of its files
# are left. Only as root; it leaves alone a machine that already has transfer-speed on it.
# Usage: install_package.sh DEB_DIR VERSION
set -eu
# The window goes to the virtual X server, whatever platform the calling environment names.
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
skip() { echo "SKIPPED: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
command -v apt-get >/dev/null || skip "no apt-get on this machine"
deb=$(cd "$1" && pwd)/transfer-speed_${2}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "FAIL: no $deb"; exit 1; }

status() { dpkg-query -W -f='${db:Status-Status}' transfer-speed 2>/dev/null || true; }
before=$(status)
[ -z "$before" ] || [ "$before" = not-installed ] ||
  skip "a transfer-speed package is on this machine already ($before); 'apt-get purge transfer-speed' lets this test run"
files=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }')
for file in $files; do
  [ ! -e "$file" ] || skip "$file exists already, outside any package; this test would replace and then delete it"
done

apt() { env DEBIAN_FRONTEND=noninteractive apt-get -y -o DPkg::Lock::Timeout=300 "$@"; }
# Whatever fails below, the package does not stay: it was not here before.
trap 'apt purge transfer-speed >/dev/null 2>&1 || true' EXIT

# The dependencies are installed already (the build needs them): no download, no recommendations.
apt install --no-install-recommends "$deb"
[ "$(status)" = installed ] || { echo "FAIL: after apt-get install the package is '$(status)'"; exit 1; }
[ "$(dpkg-query -W -f='${Version}' transfer-speed)" = "$2" ] || { echo "FAIL: installed version is not $2"; exit 1; }
# dpkg leaves out what its path-exclude filters name (slim images drop manual pages and docs);
# of the filters matching a path, the last one decides.
left_out_by_dpkg() {
  verdict=no
  while read -r kind pattern; do
    case $kind in path-exclude|path-include) ;; *) continue ;; esac
    case $1 in $pattern) [ "$kind" = path-exclude ] && verdict=yes || verdict=no ;; esac
  done <<FILTERS
$(cat /etc/dpkg/dpkg.cfg /etc/dpkg/dpkg.cfg.d/* 2>/dev/null | sed 's/=/ /')
FILTERS
  [ "$verdict" = yes ]
}
for file in $files; do
  [ -f "$file" ] || left_out_by_dpkg "$file" || { echo "FAIL: $file is missing after the installation"; exit 1; }
done

# The installed program starts and keeps running, its window open, until it is stopped.
timeout 60 xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
  /usr/bin/transfer-speed & pid=$!
  sleep 2
  if kill -0 $pid 2>/dev/null; then kill $pid; wait $pid; exit 0; fi
  wait $pid; echo "FAIL: /usr/bin/transfer-speed ended within 2 seconds, with status $?"; exit 1
' || { echo "FAIL: the installed program did not start"; exit 1; }

apt remove transfer-speed
left=""
for file in $files; do
  [ ! -e "$file" ] || left="$left $file"
done
[ ! -e /usr/share/doc/transfer-speed ] || left="$left /usr/share/doc/transfer-speed/"
[ -z "$left" ] || { echo "FAIL: left behind after apt-get remove:$left"; exit 1; }
case $(status) in
  ""|not-installed|config-files) ;;
  *) echo "FAIL: after apt-get remove the package is '$(status)'"; exit 1 ;;
esac
echo "installed, started and removed without a trace"

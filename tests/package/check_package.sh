#!/bin/sh
# Checks the Debian package the build made: its file name, its control fields, and its files
# with their owners, modes and contents.
# Usage: check_package.sh DEB_DIR VERSION WITH_MANUAL(0|1) SOURCE_DIR
set -eu
dir=$1 version=$2 with_manual=$3 source=$4
id=io.github.transfer_speed.TransferSpeed
arch=$(dpkg --print-architecture)
deb=$dir/transfer-speed_${version}_${arch}.deb
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if [ ! -f "$deb" ]; then
  echo "FAIL: no $deb; the folder holds:"; ls -l "$dir"; exit 1
fi
field() { dpkg-deb --field "$deb" "$1"; }
dpkg-deb --info "$deb"

# Control fields.
for expected in "Package transfer-speed" "Version $version" "Architecture $arch" "Section utils" \
                "Recommends qt6-wayland"; do
  name=${expected%% *} value=${expected#* }
  [ "$(field "$name")" = "$value" ] || fail "$name is '$(field "$name")', not '$value'"
done
depends=$(field Depends)
depends_names=$(printf '%s\n' "$depends" | tr ',' '\n' | sed 's/^ *//; s/ *(.*//')
for library in libqt6widgets6 libqt6gui6 libqt6core6 libc6 libstdc++6 qt6-qpa-plugins qt6-translations-l10n; do
  printf '%s\n' "$depends_names" | grep -Fqx "$library" || fail "Depends does not name $library: $depends"
done
# A proportional Japanese face, any of those Debian has.
printf '%s\n' "$depends" | tr ',' '\n' | grep -Fq "fonts-ipafont-gothic | fonts-noto-cjk | fonts-vlgothic" ||
  fail "Depends names no proportional Japanese font: $depends"
[ -z "$(field Homepage)" ] || fail "there is a Homepage field: $(field Homepage)"
field Maintainer | grep -Eq '^[^<>]+ <[^ <>@]+@[^ <>@]+\.[^ <>@]+>$' ||
  fail "Maintainer is not 'name <address>': $(field Maintainer)"
description=$(field Description)
[ "$(printf '%s\n' "$description" | head -n 1)" = "measures how fast one file can be copied" ] ||
  fail "the summary line is '$(printf '%s\n' "$description" | head -n 1)'"
printf '%s\n' "$description" | grep -q 'bits per second' || fail "no English description"
printf '%s\n' "$description" | grep -q '転送速度' || fail "no Japanese description"

# Files: exactly these, owned by root, the program executable and the rest readable.
icons=/usr/share/icons/hicolor
{
  echo "-rwxr-xr-x /usr/bin/transfer-speed"
  echo "-rwxr-xr-x /usr/libexec/transfer-speed/transfer-speed-window"
  echo "-rw-r--r-- /usr/share/applications/$id.desktop"
  echo "-rw-r--r-- /usr/share/metainfo/$id.metainfo.xml"
  for size in 16 24 32 48 64 128 256; do
    echo "-rw-r--r-- $icons/${size}x${size}/apps/$id.png"
  done
  echo "-rw-r--r-- $icons/scalable/apps/$id.svg"
  echo "-rw-r--r-- /usr/share/doc/transfer-speed/changelog.gz"
  echo "-rw-r--r-- /usr/share/doc/transfer-speed/copyright"
  echo "-rw-r--r-- /usr/share/doc/transfer-speed/examples/check.conf"
  echo "-rw-r--r-- /usr/share/doc/transfer-speed/examples/transfer-speed.rules.yml"
  echo "-rw-r--r-- /usr/lib/systemd/system/transfer-speed-check@.service"
  echo "-rw-r--r-- /usr/lib/systemd/system/transfer-speed-check@.timer"
  if [ "$with_manual" = 1 ]; then
    echo "-rw-r--r-- /usr/share/man/man1/transfer-speed.1.gz"
    echo "-rw-r--r-- /usr/share/man/ja/man1/transfer-speed.1.gz"
  fi
} | sort > "$dir/expected-files"
dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $1, $6 }' | sort > "$dir/files"
diff -u "$dir/expected-files" "$dir/files" || fail "the package's files differ from the expected ones (- expected, + packaged)"
owners=$(dpkg-deb --contents "$deb" | awk '$2 != "root/root"')
[ -z "$owners" ] || fail "entries not owned by root: $owners"

# The files themselves.
tree=$dir/tree
rm -rf "$tree" && dpkg-deb -x "$deb" "$tree"
for program in /usr/bin/transfer-speed /usr/libexec/transfer-speed/transfer-speed-window; do
  case $(file -b "$tree$program") in
    ELF*", stripped"*) ;;
    *) fail "$program is not a stripped executable: $(file -b "$tree$program")" ;;
  esac
done
# The command line maps none of Qt's libraries; the window's program is the one that needs them.
needed() { readelf -d "$tree$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p'; }
qt=$(needed /usr/bin/transfer-speed | grep -i qt) || true
[ -z "$qt" ] || fail "/usr/bin/transfer-speed needs Qt's libraries: $qt"
needed /usr/libexec/transfer-speed/transfer-speed-window | grep -q '^libQt6Widgets' ||
  fail "the window's program does not need libQt6Widgets"
for size in 16 24 32 48 64 128 256; do
  png=$tree$icons/${size}x${size}/apps/$id.png
  [ -f "$png" ] || continue
  case $(file -b "$png") in
    "PNG image data, $size x $size, 8-bit/color RGBA"*) ;;
    *) fail "$icons/${size}x${size} holds: $(file -b "$png")" ;;
  esac
done
[ ! -f "$tree$icons/scalable/apps/$id.svg" ] || grep -q '<svg .*viewBox=' "$tree$icons/scalable/apps/$id.svg" ||
  fail "the scalable icon is no SVG picture"
doc=$tree/usr/share/doc/transfer-speed
"$source/tests/package/copyright_is_license.py" "$doc/copyright" "$source/LICENSE" ||
  fail "copyright is not LICENSE's in Debian's format"
# gzip -n: no file name (flag byte 0) and no time stamp, so that every build gives the same bytes.
reproducible_gzip() { [ "$(od -An -tx1 -j3 -N5 "$1" | tr -d ' ')" = 0000000000 ]; }
for page in man1/transfer-speed.1:transfer-speed.1 ja/man1/transfer-speed.1:transfer-speed.ja.1; do
  manual=$tree/usr/share/man/${page%%:*}.gz
  if [ "$with_manual" = 1 ] && [ -f "$manual" ]; then
    gzip -dc "$manual" | cmp - "$source/cli/${page#*:}" || fail "${page%%:*} is not cli/${page#*:}"
    reproducible_gzip "$manual" || fail "the compressed ${page%%:*} holds a name or a time stamp"
  fi
done
# The changelog's newest entry is this version's: a new version needs its entry.
if [ -f "$doc/changelog.gz" ]; then
  gzip -dc "$doc/changelog.gz" > "$dir/changelog"
  cmp "$dir/changelog" "$source/packaging/changelog" || fail "changelog.gz is not packaging/changelog"
  newest=$(dpkg-parsechangelog -l "$dir/changelog" -S Version)
  [ "$newest" = "$version" ] || fail "the changelog's newest entry is for $newest, the package is $version"
  reproducible_gzip "$doc/changelog.gz" || fail "the compressed changelog holds a name or a time stamp"
fi
# The scheduled checks are the administrator's to turn on: no maintainer script enables (or
# starts) a unit, and in the installed tree the timer of any check is disabled.
scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -Ex 'preinst|postinst|prerm|postrm|config|triggers') || true
[ -z "$scripts" ] || fail "the package has maintainer scripts: $scripts"
for unit in transfer-speed-check@.service transfer-speed-check@.timer; do
  cmp "$tree/usr/lib/systemd/system/$unit" "$source/packaging/systemd/$unit" || fail "$unit is not packaging/systemd/$unit"
done
if command -v systemctl >/dev/null; then
  enabled=$(systemctl --root="$tree" is-enabled transfer-speed-check@backup.timer 2>&1) || true
  [ "$enabled" = disabled ] || fail "installed, transfer-speed-check@backup.timer is '$enabled', not disabled"
  [ ! -e "$tree/etc/systemd" ] || fail "the package installs into /etc/systemd: $(find "$tree/etc/systemd")"
fi

# Installed side by side, the metadata finds its launcher and validates.
appstreamcli validate-tree --no-net --strict --explain "$tree" || fail "appstreamcli validate-tree on the package's files"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "transfer-speed_${version}_${arch}.deb is as expected"

#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR under /usr and checks what a user, the desktop and
# Debian find there: the program folder, the command on the PATH, a valid desktop entry and
# metainfo, the icons, the man page, the package documents and the permissions.
# Arguments: cmake, the build folder, desktop-file-validate, appstreamcli.
set -euo pipefail
cmake=$1 build=$2 desktop_file_validate=$3 appstreamcli=$4

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage/root" "$cmake" --install "$build" --prefix /usr >/dev/null
usr=$stage/root/usr
id=com.corvalen.QuellixPro
program_dir=$usr/lib/quellix-pro

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The program folder: both programs, the manual and the marker of an installation.
for program in Tolvane Tolvrun; do
  [ -f "$program_dir/$program" ] && [ -x "$program_dir/$program" ] || fail "no program $program in lib/quellix-pro"
done
[ -s "$program_dir/Quellix Pro.html" ] || fail "no manual in lib/quellix-pro"
[ -f "$program_dir/tolvane.installed" ] && [ "$(wc -l <"$program_dir/tolvane.installed")" -eq 1 ] ||
  fail "lib/quellix-pro/tolvane.installed is not a one-line file"
unexpected=$(find "$usr/lib" -mindepth 1 ! -path "$program_dir" ! -path "$program_dir/*")
[ -z "$unexpected" ] || fail "files in lib/ outside the program folder: $unexpected"

# Nothing in /etc: the program keeps what it writes in /var/lib/quellix-pro/, and the package has
# no conffile to ask about. Its maintainer scripts take an older package's conffile away.
[ ! -e "$stage/root/etc" ] || fail "the installation puts files into /etc: $(find "$stage/root/etc")"
! grep -q 'CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA.*conffiles' "$build/CPackConfig.cmake" ||
  fail "the package marks conffiles"
for script in preinst postinst postrm; do
  [ -x "$build/packaging/$script" ] && sh -n "$build/packaging/$script" &&
    grep -q 'dpkg-maintscript-helper rm_conffile /etc/quellix-pro/machine.reg ' "$build/packaging/$script" ||
    fail "no $script that takes the old conffile away"
done
grep -q 'rm -rf /var/lib/quellix-pro' "$build/packaging/postrm" || fail "a purge leaves /var/lib/quellix-pro"

# A build names a web address only where its packager gave one (QUELLIX_PRODUCT_URL).
product_url=$(sed -n 's/^QUELLIX_PRODUCT_URL:STRING=//p' "$build/CMakeCache.txt")
if [ -z "$product_url" ]; then
  for named in "$usr/share/man/man1/tolvane.1.gz" "$usr/share/metainfo/$id.metainfo.xml" \
               "$usr/share/doc/quellix-pro/copyright" "$usr/share/applications/$id.desktop"; do
    addresses=$(zcat -f "$named" | grep -v '^Format: https://www.debian.org/' | grep -Eo '(https?|ftp)://[^ <"]*' || true)
    [ -z "$addresses" ] || fail "$(basename "$named") names $addresses although no address was given"
  done
fi

# The command: a relative link that resolves to the program.
link=$usr/bin/tolvane
if [ -L "$link" ]; then
  case "$(readlink "$link")" in /*) fail "bin/tolvane points to an absolute path" ;; esac
  [ "$(readlink -f "$link")" = "$(readlink -f "$program_dir/Tolvane")" ] || fail "bin/tolvane does not resolve to Tolvane"
else
  fail "bin/tolvane is not a symbolic link"
fi

# Desktop entry and metainfo: valid, and naming the command, the icon and each other.
desktop=$usr/share/applications/$id.desktop
metainfo=$usr/share/metainfo/$id.metainfo.xml
"$desktop_file_validate" "$desktop" || fail "desktop-file-validate rejects $id.desktop"
"$appstreamcli" validate --no-net "$metainfo" || fail "appstreamcli rejects $id.metainfo.xml"
# The menu's start shows the window at once; the tray is where a login start stays.
grep -qx 'Exec=tolvane --show' "$desktop" || fail "the desktop entry does not start tolvane --show"
grep -qx "Icon=$id" "$desktop" || fail "the desktop entry does not name the icon $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "the metainfo does not launch $id.desktop"

# Icons: the SVG and each bitmap size, as PNG files of that size.
icons=$usr/share/icons/hicolor
grep -q '<svg' "$icons/scalable/apps/$id.svg" || fail "no scalable icon"
png_size() {
  od -An -tu1 -N24 "$1" | tr -s ' \n' ' ' | awk '{
    if ($2 != 80 || $3 != 78 || $4 != 71) { print "not a PNG"; exit }
    printf "%dx%d\n", $17 * 16777216 + $18 * 65536 + $19 * 256 + $20, $21 * 16777216 + $22 * 65536 + $23 * 256 + $24 }'
}
for size in 16 22 24 32 48 64 128 256; do
  png=$icons/${size}x${size}/apps/$id.png
  if [ -f "$png" ]; then
    [ "$(png_size "$png")" = "${size}x${size}" ] || fail "$png is $(png_size "$png"), not ${size}x${size}"
  else
    fail "no ${size}x${size} icon"
  fi
done

# Man page and package documents, compressed at the highest level without name or time stamp:
# the gzip header is magic, deflate, no flags, time 0, "maximum compression".
man_page=$usr/share/man/man1/tolvane.1.gz
for gz in "$man_page" "$usr/share/doc/quellix-pro/changelog.gz"; do
  gzip -t "$gz" 2>/dev/null || fail "$gz is not a whole gzip file"
  [ "$(od -An -tu1 -N9 "$gz" | tr -s ' ')" = ' 31 139 8 0 0 0 0 0 2' ] ||
    fail "$gz is not compressed with gzip -9n"
done
zcat "$man_page" | head -n 1 | grep -q '^\.TH TOLVANE 1 ' || fail "tolvane.1 has no TOLVANE(1) title"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES ENVIRONMENT 'EXIT STATUS' EXAMPLES 'SEE ALSO'; do
  zcat "$man_page" | grep -qx "\.SH $section" || fail "tolvane.1 lacks the section $section"
done
[ -s "$usr/share/doc/quellix-pro/copyright" ] || fail "no copyright file"

# Permissions as Debian wants them: folders and programs 0755, everything else 0644.
bad=$(find "$stage/root" \( -type d ! -perm 0755 \) -o \
        \( -type f \( -path "$program_dir/Tolvane" -o -path "$program_dir/Tolvrun" \) ! -perm 0755 \) -o \
        \( -type f ! -path "$program_dir/Tolvane" ! -path "$program_dir/Tolvrun" ! -perm 0644 \))
[ -z "$bad" ] || fail "unexpected permissions: $bad"

# The command starts the installed program; without a display the usage goes to standard error.
mkdir -m 0700 "$stage/config" "$stage/state" "$stage/runtime"
if ! env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
       XDG_CONFIG_HOME="$stage/config" XDG_STATE_HOME="$stage/state" XDG_RUNTIME_DIR="$stage/runtime" \
       QUELLIX_MACHINE_HIVE="$stage/machine.reg" \
       "$link" /help >"$stage/out" 2>"$stage/err"; then
  fail "tolvane /help failed: $(cat "$stage/err")"
fi
grep -q 'Quellix Professional - Command Line Use:' "$stage/err" || fail "tolvane /help printed no usage"

[ "$failures" -eq 0 ] && echo "installed layout: all checks passed"
exit $((failures > 0))

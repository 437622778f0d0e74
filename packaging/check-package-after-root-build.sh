#!/usr/bin/env bash
# The package installs, upgrades and purges non-interactively whatever ran before: builds the
# package (scripts/package.sh); runs a copy from a build tree as root (it writes nothing in /etc
# or /var/lib); installs, with apt-get -y and nothing on standard input, over an older package
# whose conffile /etc/quellix-pro/machine.reg was changed since, as its program or another copy
# did; checks that the old conffile went (kept as .dpkg-bak), that the installed program run as
# root keeps its install record in /var/lib/quellix-pro/ and writes nothing in /etc, installs
# again, purges (nothing of the package is left), and installs once more beside a machine.reg
# another copy wrote into /etc, which it leaves alone. Removes the package at the end.
# Takes minutes (a Release build), so it is no CTest test. Needs root, dpkg and apt-get.
# Argument: the build tree's Tolvane (default: build-test/src/Tolvane).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$root/build-test/src/Tolvane}

if [ "$(id -u)" != 0 ] || ! command -v dpkg >/dev/null || ! command -v apt-get >/dev/null; then
  echo "SKIPPED: installing the package needs root, dpkg and apt-get"
  exit 77
fi
if dpkg-query -W -f '${Status}' quellix-pro 2>/dev/null | grep -q ' installed$' || [ -e /etc/quellix-pro ] ||
   [ -e /var/lib/quellix-pro ]; then
  echo "SKIPPED: quellix-pro is installed or its folders exist; this check would change them"
  exit 77
fi
[ -x "$program" ] || { echo "no program $program: build it first (scripts/test.sh)" >&2; exit 1; }

bash "$root/scripts/package.sh" >/dev/null
package=$(ls "$root"/build-pkg/quellix-pro_*.deb | head -n 1)
version=$(dpkg-deb -f "$package" Version)

work=$(mktemp -d)
cleanup() {
  dpkg --purge quellix-pro >/dev/null 2>&1 || true
  rm -rf "$work" /etc/quellix-pro /var/lib/quellix-pro
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
installed() { dpkg -s quellix-pro 2>/dev/null | grep -qx 'Status: install ok installed'; }
apt_install() {
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$@" </dev/null >"$work/apt.log" 2>&1 ||
    { fail "apt-get install $*: $(tail -n 5 "$work/apt.log")"; return 0; }
  # dpkg's question about a changed conffile, which apt-get -y does not answer.
  ! grep -q "Y/I/N/O/D/Z\|^Configuration file '" "$work/apt.log" || fail "dpkg asked about a conffile: $(cat "$work/apt.log")"
}

# Fixture figures, never the machine's own: 256 MiB, 192 MiB available, no swap.
mkdir -p "$work/proc" "$work/sys" "$work/home" "$work/program" "$work/run"
chmod 700 "$work/run"
printf 'MemTotal:       262144 kB\nMemFree:        196608 kB\nMemAvailable:   196608 kB\nBuffers:        0 kB\nSwapTotal:      0 kB\nSwapFree:       0 kB\n' >"$work/proc/meminfo"
run_as_root() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u QUELLIX_MACHINE_HIVE -u XDG_CONFIG_HOME -u XDG_STATE_HOME \
    HOME="$work/home" XDG_RUNTIME_DIR="$work/run" QUELLIX_PROC_ROOT="$work/proc" QUELLIX_SYS_ROOT="$work/sys" \
    "$@" </dev/null
}

# A developer runs the build tree's copy as root: it keeps its files beside itself.
cp "$program" "$work/program/Tolvane"
run_as_root "$work/program/Tolvane" /f:1 /a:1 /s:y || fail "the build tree's copy ended with $?"
[ -e /etc/quellix-pro ] && fail "the build tree's copy wrote into /etc/quellix-pro: $(ls -A /etc/quellix-pro)"
[ -e /var/lib/quellix-pro ] && fail "the build tree's copy wrote into /var/lib/quellix-pro"

# An older package of the same version shipped the machine hive as a conffile, which its
# program then changed.
old=$work/old
mkdir -p "$old/DEBIAN" "$old/etc/quellix-pro"
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\software\\Corvalen\\Quellix Pro]\n"Install Location"="/usr/lib/quellix-pro/"\n\n' \
  >"$old/etc/quellix-pro/machine.reg"
printf 'Package: quellix-pro\nVersion: %s\nArchitecture: %s\nMaintainer: Corvalen <support@corvalen.com>\nDescription: an older package with a conffile\n' \
  "$version" "$(dpkg-deb -f "$package" Architecture)" >"$old/DEBIAN/control"
echo /etc/quellix-pro/machine.reg >"$old/DEBIAN/conffiles"
dpkg-deb --root-owner-group --build "$old" "$work/old.deb" >/dev/null
dpkg -i "$work/old.deb" >/dev/null || fail "the older package did not install"
printf '"AlwaysUnloadDLL"=dword:00000000\n' >>/etc/quellix-pro/machine.reg
changed=$(cat /etc/quellix-pro/machine.reg)

# The package over it, unattended: no question, the old conffile gone and kept aside.
apt_install --reinstall "$package"
installed || fail "dpkg does not call quellix-pro installed after the upgrade"
[ ! -e /etc/quellix-pro/machine.reg ] || fail "the old conffile stayed: $(cat /etc/quellix-pro/machine.reg)"
[ "$(cat /etc/quellix-pro/machine.reg.dpkg-bak 2>/dev/null)" = "$changed" ] ||
  fail "the changed conffile was not kept as machine.reg.dpkg-bak"
# (dpkg may still list the old one as obsolete.)
dpkg-query -W -f '${Conffiles}\n' quellix-pro | grep -v ' obsolete$' | grep -q . &&
  fail "the package has conffiles: $(dpkg-query -W -f '${Conffiles}' quellix-pro)"

# The installed program as root keeps its install record in /var/lib and writes nothing in /etc,
# also after its DLL-unloading switch changes.
before_etc=$(ls -A /etc/quellix-pro)
run_as_root /usr/bin/tolvane /f:1 /a:1 /s:y || fail "the installed program ended with $?"
grep -qx '"Install Location"="/usr/lib/quellix-pro/"' /var/lib/quellix-pro/machine.reg 2>/dev/null ||
  fail "no install record in /var/lib/quellix-pro/machine.reg"
sed -i 's/"Unload DLLs"=dword:00000001/"Unload DLLs"=dword:00000000/' "$work/home/.config/quellix-pro/user.reg"
run_as_root /usr/bin/tolvane /f:1 /a:1 /s:y || fail "the installed program ended with $?"
grep -qx '"AlwaysUnloadDLL"=dword:00000000' /var/lib/quellix-pro/machine.reg || fail "the switch did not reach the machine hive"
[ "$(ls -A /etc/quellix-pro)" = "$before_etc" ] || fail "the installed program wrote into /etc: $(ls -A /etc/quellix-pro)"
dpkg -V quellix-pro 2>&1 | grep -v ' /etc/quellix-pro/machine.reg$' >"$work/verify" || true
[ ! -s "$work/verify" ] || fail "dpkg -V finds changed files: $(cat "$work/verify")"

apt_install --reinstall "$package"
installed || fail "dpkg does not call quellix-pro installed after reinstalling"

# A purge leaves nothing of the package.
dpkg --purge quellix-pro >"$work/purge.log" 2>&1 || fail "the purge failed: $(cat "$work/purge.log")"
for left in /etc/quellix-pro /var/lib/quellix-pro /usr/lib/quellix-pro; do
  [ ! -e "$left" ] || fail "$left is left after the purge: $(ls -A "$left")"
done

# Another copy wrote a machine.reg into /etc before the package came: no question, and it stays.
mkdir -p /etc/quellix-pro
printf 'Windows Registry Editor Version 5.00\n\n; another copy\n' >/etc/quellix-pro/machine.reg
apt_install "$package"
installed || fail "dpkg does not call quellix-pro installed beside another copy's machine.reg"
grep -qx '; another copy' /etc/quellix-pro/machine.reg || fail "another copy's machine.reg was changed"

[ "$failures" -eq 0 ] && echo "package install, upgrade and purge: all checks passed"
exit $((failures > 0))

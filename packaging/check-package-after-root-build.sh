#!/usr/bin/env bash
# The package installs non-interactively on a machine where a copy from a build tree ran as
# root: builds the package (scripts/package.sh), runs that copy as root, installs the package
# with apt-get install -y and nothing on standard input, checks that dpkg calls it installed and
# its conffile is as shipped, runs the installed program as root with settings that differ from
# what the conffile holds, and installs again. Removes the package at the end.
# Takes minutes (a Release build), so it is no CTest test. Needs root, dpkg and apt-get.
# Argument: the build tree's Tolvane (default: build-test/src/Tolvane).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$root/build-test/src/Tolvane}

if [ "$(id -u)" != 0 ] || ! command -v dpkg >/dev/null || ! command -v apt-get >/dev/null; then
  echo "SKIPPED: installing the package needs root, dpkg and apt-get"
  exit 77
fi
if dpkg-query -W -f '${Status}' quellix-pro 2>/dev/null | grep -q ' installed$' || [ -e /etc/quellix-pro ]; then
  echo "SKIPPED: quellix-pro is installed or /etc/quellix-pro exists; this check would change them"
  exit 77
fi
[ -x "$program" ] || { echo "no program $program: build it first (scripts/test.sh)" >&2; exit 1; }

bash "$root/scripts/package.sh" >/dev/null
package=$(ls "$root"/build-pkg/quellix-pro_*.deb | head -n 1)
shipped=$root/build-pkg/packaging/machine.reg

work=$(mktemp -d)
cleanup() {
  dpkg --purge quellix-pro >/dev/null 2>&1 || true
  rm -rf "$work" /etc/quellix-pro
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Fixture figures, never the machine's own: 256 MiB, 192 MiB available, no swap.
mkdir -p "$work/proc" "$work/sys" "$work/home" "$work/program" "$work/run"
chmod 700 "$work/run"
printf 'MemTotal:       262144 kB\nMemFree:        196608 kB\nMemAvailable:   196608 kB\nBuffers:        0 kB\nSwapTotal:      0 kB\nSwapFree:       0 kB\n' >"$work/proc/meminfo"
run_as_root() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u QUELLIX_MACHINE_HIVE -u XDG_CONFIG_HOME -u XDG_STATE_HOME \
    HOME="$work/home" XDG_RUNTIME_DIR="$work/run" QUELLIX_PROC_ROOT="$work/proc" QUELLIX_SYS_ROOT="$work/sys" \
    "$@" </dev/null
}

# A developer runs the build tree's copy as root.
cp "$program" "$work/program/Tolvane"
run_as_root "$work/program/Tolvane" /f:1 /a:1 /s:y || fail "the build tree's copy ended with $?"
[ -e /etc/quellix-pro/machine.reg ] && fail "the build tree's copy wrote /etc/quellix-pro/machine.reg: $(cat /etc/quellix-pro/machine.reg)"

# Then installs the package, unattended.
if DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$package" </dev/null >"$work/apt.log" 2>&1; then
  :
else
  fail "apt-get install -y failed: $(tail -n 5 "$work/apt.log")"
fi
dpkg -s quellix-pro 2>/dev/null | grep -qx 'Status: install ok installed' || fail "dpkg does not call quellix-pro installed"
cmp -s /etc/quellix-pro/machine.reg "$shipped" || fail "the conffile is not as shipped"

# The installed program as root, with settings whose DLL-unloading switch differs from the
# conffile's: the conffile stays as shipped, and installing again goes through.
mkdir -p "$work/home/.config/quellix-pro"
run_as_root /usr/bin/tolvane /f:1 /a:1 /s:y || fail "the installed program ended with $?"
sed -i 's/"Unload DLLs"=dword:00000001/"Unload DLLs"=dword:00000000/' "$work/home/.config/quellix-pro/user.reg"
grep -q '"Unload DLLs"=dword:00000000' "$work/home/.config/quellix-pro/user.reg" || fail "no DLL-unloading switch to turn off"
run_as_root /usr/bin/tolvane /f:1 /a:1 /s:y || fail "the installed program ended with $?"
cmp -s /etc/quellix-pro/machine.reg "$shipped" || fail "the installed program changed its conffile: $(cat /etc/quellix-pro/machine.reg)"
if ! apt-get install -y --reinstall --no-install-recommends "$package" </dev/null >"$work/apt.log" 2>&1; then
  fail "installing again failed: $(tail -n 5 "$work/apt.log")"
fi
dpkg -s quellix-pro 2>/dev/null | grep -qx 'Status: install ok installed' || fail "dpkg does not call quellix-pro installed after reinstalling"

[ "$failures" -eq 0 ] && echo "package after a root run of a build: all checks passed"
exit $((failures > 0))

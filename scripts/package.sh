#!/usr/bin/env bash
# Builds the Debian package from a Release build: build-pkg/quellix-pro_<version>_<arch>.deb.
# With --lintian, also installs lintian if it is missing and checks the package with it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
check=no
[ "${1:-}" = --lintian ] && check=yes

# dpkg-shlibdeps (dpkg-dev) works out the package's library dependencies.
needed=(dpkg-dev)
[ $check = yes ] && needed+=(lintian)
bash "$root/scripts/install-deps.sh" "${needed[@]}"

cd "$root"
# Debian's hardening: fortified calls, a read-only GOT bound at start (bindnow, relro), PIE and
# stack protection, as dpkg-buildflags gives them to every package.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
cflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B build-pkg -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUELLIX_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr \
      -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_C_FLAGS="$cflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
      -DCMAKE_POSITION_INDEPENDENT_CODE=ON
cmake --build build-pkg -j2
# Each program must carry what the flags promise.
for program in src/Tolvane src/Tolvrun; do
  dynamic=$(readelf -d "build-pkg/$program")
  grep -q 'BIND_NOW\|FLAGS_1.*NOW' <<<"$dynamic" || { echo "$program is not bound at start" >&2; exit 1; }
  readelf -lW "build-pkg/$program" | grep -q GNU_RELRO || { echo "$program has no RELRO" >&2; exit 1; }
  readelf -hW "build-pkg/$program" | grep -q 'DYN' || { echo "$program is not position-independent" >&2; exit 1; }
done
cd build-pkg
cpack -G DEB
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' CMakeCache.txt)
package=$PWD/quellix-pro_${version}_$(dpkg --print-architecture).deb
echo "Package: $package"
if [ $check = yes ]; then
  lintian "$package"
fi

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
cmake -S . -B build-pkg -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUELLIX_TESTS=OFF
cmake --build build-pkg -j2
cd build-pkg
cpack -G DEB
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' CMakeCache.txt)
package=$PWD/quellix-pro_${version}_$(dpkg --print-architecture).deb
echo "Package: $package"
if [ $check = yes ]; then
  lintian "$package"
fi

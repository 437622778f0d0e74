#!/usr/bin/env bash
# Builds the Debian package from a Release build: build-pkg/quellix-pro_<version>_<arch>.deb.
# With --lintian, also installs lintian if it is missing and checks the package with it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
check=no
[ "${1:-}" = --lintian ] && check=yes

bash "$root/scripts/install-deps.sh"
# dpkg-shlibdeps (dpkg-dev) works out the package's library dependencies.
needed=(dpkg-dev)
[ $check = yes ] && needed+=(lintian)
missing=()
for p in "${needed[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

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

#!/usr/bin/env bash
# Installs what is missing, builds Quellix Pro and starts Tolvane with the given arguments.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUELLIX_TESTS=OFF >/dev/null
cmake --build "$root/build-release" --target Tolvane Tolvrun
exec "$root/build-release/src/Tolvane" "$@"

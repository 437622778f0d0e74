#!/usr/bin/env bash
# clang-tidy with the checks of .clang-tidy over the program's sources: those changed since the
# last commit but one (the last commit and what is not yet committed), or with --all every one.
# Needs a configured build folder with compile_commands.json (scripts/test.sh makes build-test).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-test"
all=false
for arg in "$@"; do
  case "$arg" in
    --all) all=true ;;
    *) build=$arg ;;
  esac
done
[ -f "$build/compile_commands.json" ] || { echo "tidy: no $build/compile_commands.json" >&2; exit 1; }
cd "$root"
if $all; then
  mapfile -t files < <(git ls-files 'src/*.cpp')
else
  base=$(git rev-parse -q --verify HEAD~1 || git hash-object -t tree /dev/null)
  # A changed header is checked through the sources that include it.
  mapfile -t changed < <(git diff --name-only --diff-filter=d "$base" -- 'src/*.cpp' 'src/*.h'; \
                         git ls-files --others --exclude-standard -- 'src/*.cpp' 'src/*.h')
  files=()
  for file in "${changed[@]}"; do
    case "$file" in
      *.cpp) files+=("$file") ;;
      *.h) mapfile -t -O "${#files[@]}" files < <(git grep -l "#include \"${file#src/}\"" -- 'src/*.cpp' || true)
           [ -f "${file%.h}.cpp" ] && files+=("${file%.h}.cpp") ;;
    esac
  done
  mapfile -t files < <(printf '%s\n' "${files[@]}" | grep . | sort -u || true)
fi
[ ${#files[@]} -eq 0 ] && { echo "tidy: no source changed"; exit 0; }
echo "tidy: ${#files[@]} source files"
printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet 2>/dev/null

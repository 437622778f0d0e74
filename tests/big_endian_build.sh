#!/usr/bin/env bash
# Compiles the Qt Core-only sources (the parsers of outside text, which read bytes in words) for
# a big-endian machine, s390x, as Debian builds it: a byte-order assumption that breaks the
# build there fails here. Only the compiler's checks run; nothing is linked or executed.
# Arguments: clang++, the source folder, Qt's include folder, then the sources to compile.
set -euo pipefail
clang=$1 src=$2 qt=$3
shift 3

# This machine's C library headers, with the two that pick the word size by architecture made
# to answer for a 64-bit big-endian one.
stub=$(mktemp -d)
trap 'rm -rf "$stub"' EXIT
mkdir -p "$stub/gnu" "$stub/bits"
: >"$stub/gnu/stubs-32.h"
printf '#define __WORDSIZE 64\n#define __WORDSIZE_TIME64_COMPAT32 1\n#define __SYSCALL_WORDSIZE 64\n' \
  >"$stub/bits/wordsize.h"
multiarch=$(dirname "$qt")
for source in "$@"; do
  "$clang" --target=s390x-linux-gnu -std=c++20 -fsyntax-only -Wall -Werror -nostdinc++ \
    -isystem "$stub" -isystem /usr/include/c++/12 -isystem "$multiarch/c++/12" -isystem "$multiarch" \
    -isystem "$qt" -isystem "$qt/QtCore" -I "$src" "$src/$source"
done
echo "big-endian build: $# sources compile"

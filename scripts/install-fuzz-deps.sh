#!/usr/bin/env bash
# Installs what the fuzz targets need on Debian 12: clang 14 and its libFuzzer and sanitizer
# runtimes, beside what the ordinary build needs.
set -euo pipefail
exec bash "$(dirname "$0")/install-deps.sh" clang libclang-rt-14-dev

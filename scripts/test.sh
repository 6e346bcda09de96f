#!/usr/bin/env bash
# Builds the program and every test under AddressSanitizer and
# UndefinedBehaviorSanitizer, then runs the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
# The manual pages are linted with groff (Debian's groff-base, part of most
# installs); put it in place where it is missing and root may.
if ! command -v groff >/dev/null && [[ $(id -u) == 0 ]] && command -v apt-get >/dev/null; then
  apt-get update -qq && apt-get install -y -qq --no-install-recommends groff-base
fi
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DVARDO_SANITIZE=ON -DVARDO_TESTS=ON -DVARDO_WERROR=ON
cmake --build build-test -j "$jobs"
cd build-test
ctest --output-on-failure -j "$jobs"

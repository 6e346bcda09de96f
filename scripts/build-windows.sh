#!/usr/bin/env bash
# Builds vardo.exe, vardo-inspect.exe and the tests for 64-bit Windows with
# the mingw-w64 cross compiler into build-windows/, then runs the tests there
# under wine with CTest. Run from anywhere, as root on a fresh machine (the
# packages it needs are installed when missing).
#
#   bash scripts/build-windows.sh            build and run every test
#   bash scripts/build-windows.sh --build    build only
#   bash scripts/build-windows.sh -R Stage   pass the rest to ctest
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/windows-env.sh

jobs=$(nproc 2>/dev/null || echo 2)
build_only=0
if [[ ${1:-} == --build ]]; then build_only=1; shift; fi

# The cross compiler, its Windows headers and libraries, and wine (with its
# 64-bit loader) from Debian; GoogleTest's sources come with the machine's
# googletest package.
packages=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
          wine wine64 googletest)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' ||
    missing+=("$package")
done
if ((${#missing[@]})); then
  if [[ $(id -u) != 0 ]] || ! command -v apt-get >/dev/null; then
    echo "build-windows: missing packages ${missing[*]}; install them as root" >&2
    exit 1
  fi
  echo "build-windows: installing ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

toolchain=$PWD/cmake/mingw-w64-x86_64.cmake

# GoogleTest for the target, built once per version of it and of the
# compiler into the cache.
gtest_version=$(dpkg-query -W -f='${Version}' googletest)
compiler_version=$(x86_64-w64-mingw32-g++-posix -dumpfullversion)
gtest_prefix=$VARDO_WINDOWS_CACHE/googletest-$gtest_version-gcc$compiler_version
if [[ ! -f $gtest_prefix/lib/cmake/GTest/GTestConfig.cmake ]]; then
  echo "build-windows: building GoogleTest $gtest_version for the target into $gtest_prefix"
  gtest_build=$(mktemp -d "${TMPDIR:-/tmp}/vardo-gtest-XXXXXX")
  cmake -S /usr/src/googletest -B "$gtest_build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF \
        -DCMAKE_INSTALL_PREFIX="$gtest_prefix" >/dev/null
  cmake --build "$gtest_build" -j "$jobs" >/dev/null
  cmake --install "$gtest_build" >/dev/null
  rm -rf "$gtest_build"
fi

start_wine

cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARDO_TESTS=ON -DVARDO_WERROR=ON \
      -DCMAKE_PREFIX_PATH="$gtest_prefix"
cmake --build build-windows -j "$jobs"
((build_only)) && exit 0
cd build-windows
ctest --output-on-failure -j "$jobs" "$@"

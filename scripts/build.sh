#!/usr/bin/env bash
# Installs what is missing, then configures and builds the project for Windows.
# Prints the build directory as its last line on stdout.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${LAUNCHER_BUILD_DIR:-$here/build}

deps=$(bash "$here/scripts/bootstrap.sh" | tail -n1)
if [ ! -f "$build/build.ninja" ] || ! grep -qxF "CMAKE_PREFIX_PATH:UNINITIALIZED=$deps" "$build/CMakeCache.txt" 2>/dev/null; then
    cmake -S "$here" -B "$build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_PREFIX_PATH="$deps" ${LAUNCHER_CMAKE_ARGS:-} >&2
fi
cmake --build "$build" -j"$(nproc)" >&2
echo "$build"

#!/usr/bin/env bash
# Installs what is missing, then configures and builds the project for Windows.
# Prints the build directory as its last line on stdout.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=build-folder.sh
source "$here/scripts/build-folder.sh"
# shellcheck source=configure.sh
source "$here/scripts/configure.sh"
build=$(build_folder)
take_turns_on "$build" "${BASH_SOURCE[0]}"

deps=$(bash "$here/scripts/bootstrap.sh" | tail -n1)
if needs_configure "$build" "$deps"; then
    mapfile -t options < <(configure_options)
    # LAUNCHER_CMAKE_ARGS holds several options, split on spaces.
    # shellcheck disable=SC2086
    cmake -S "$here" -B "$build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_PREFIX_PATH="$deps" "${options[@]}" ${LAUNCHER_CMAKE_ARGS:-} >&2
fi
cmake --build "$build" -j"$(nproc)" >&2
echo "$build"

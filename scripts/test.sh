#!/usr/bin/env bash
# Builds everything and runs every test under Wine. Extra arguments go to ctest (e.g. -R Log).
# Without arguments (the whole suite) it then also builds and runs the fuzz targets natively
# (scripts/fuzz.sh, about a minute). The two are independent: each runs whatever the other gives.
# Ends with one closing line, "test: OK" or "test: FAILED: ...", and a non-zero exit on failure.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=build-folder.sh
source "$here/scripts/build-folder.sh"
take_turns_on "$(build_folder)" "${BASH_SOURCE[0]}"

wine_suite() {
    local build status=0
    build=$(bash "$here/scripts/build.sh" | tail -n1) || return 1
    # Create and warm the build's Wine prefix once, before tests start in parallel.
    "$here/cmake/wine-run.sh" "$build/wineprefix" cmd.exe /c exit 0 </dev/null >/dev/null 2>&1 || true
    ctest --test-dir "$build" -j"$(nproc)" --output-on-failure "$@" || status=$?
    # Every run in the prefix takes turns on the build folder: what is left there is this run's.
    WINEPREFIX="$build/wineprefix" wineserver -k 2>/dev/null {LAUNCHER_FOLDER_LOCK}>&- || true
    return $status
}

failed=()
wine_suite "$@" || failed+=("Wine build or tests")
if [ $# -eq 0 ]; then
    bash "$here/scripts/fuzz.sh" || failed+=("fuzzing")
fi
if [ ${#failed[@]} -eq 0 ]; then
    echo "test: OK"
else
    printf -v joined '%s, ' "${failed[@]}"
    echo "test: FAILED: ${joined%, }"
    exit 1
fi

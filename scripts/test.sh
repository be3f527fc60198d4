#!/usr/bin/env bash
# Builds everything and runs every test under Wine. Extra arguments go to ctest (e.g. -R Log).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(bash "$here/scripts/build.sh" | tail -n1)

# Create and warm the build's Wine prefix once, before tests start in parallel.
"$here/cmake/wine-run.sh" "$build/wineprefix" cmd.exe /c exit 0 </dev/null >/dev/null 2>&1
status=0
ctest --test-dir "$build" -j"$(nproc)" --output-on-failure "$@" || status=$?
WINEPREFIX="$build/wineprefix" wineserver -k 2>/dev/null || true
exit $status

#!/usr/bin/env bash
# scripts/demo.sh on runs whose build, staging, a later step or the launcher's work fails: its last
# line is its one verdict, "demo: FAILED: ..." naming what failed, and it exits non-zero. The demo
# runs in a copy of the scripts it needs, with stand-ins for the build, the staging and Wine (which
# runs nothing, so the report finds no data tree); nothing is built or run under Wine.
#
# usage: DemoRoadsTest.sh
set -uo pipefail

# shellcheck source=ScriptTest.sh
source "$(dirname "${BASH_SOURCE[0]}")/ScriptTest.sh"

# One case: the stand-ins' bodies, and the step the closing line must name.
check() {
    local name=$1 build=$2 stage=$3 expected=$4 tree=$WORK/$1 status=0 last
    mkdir -p "$tree/scripts/demo" "$tree/cmake" "$tree/build"
    cp "$here/scripts/demo.sh" "$here/scripts/build-folder.sh" "$tree/scripts/"
    cp "$here/scripts/demo/app-config.json" "$here/scripts/demo/report.py" "$tree/scripts/demo/"
    echo 'CMAKE_PROJECT_VERSION:STATIC=1.0.0.0' >"$tree/build/CMakeCache.txt"
    printf '%s\n' "$build" >"$tree/scripts/build.sh"
    printf '%s\n' "$stage" >"$tree/scripts/stage-demo.sh"
    # A started launcher.exe leaves only the main client's record.
    printf '%s\n' 'case $2 in *launcher.exe) touch "${2%/*}/1.0.0.0/zev-record.json" ;; esac' \
        >"$tree/cmake/wine-run.sh" && chmod +x "$tree/cmake/wine-run.sh"
    # The copy's own build folder, whatever the run of the suite was given.
    (cd "$tree" && env -u LAUNCHER_BUILD_DIR bash scripts/demo.sh) >"$WORK/$name.out" 2>"$WORK/$name.err" </dev/null || status=$?
    last=$(tail -n1 "$WORK/$name.out")
    [ "$status" -ne 0 ] || fail "$name: exit code 0"
    [[ $last == "demo: FAILED: "*"$expected"* ]] || fail "$name: closing line '$last', expected one naming '$expected'"
    [ "$(grep -cE '^demo: (OK|FAILED)' "$WORK/$name.out")" -eq 1 ] || fail "$name: not one verdict line: $(cat "$WORK/$name.out")"
}

BUILT='echo "$(dirname "$0")/../build"'
check build-fails 'echo "build: error" >&2; exit 2' 'exit 0' "the build (scripts/build.sh)"
check staging-fails "$BUILT" 'echo "stage-demo: appconf.exe failed" >&2; exit 1' \
    "staging the demo installation in"
# Staging "succeeds" but leaves no config.ini: the step after it fails.
check later-step-fails "$BUILT" 'exit 0' 'of scripts/demo.sh: cp '
# Staged, but the launcher leaves no data tree: the report's verdict is the only one.
check report-fails "$BUILT" 'mkdir -p "$2/launcher/1.0.0.0" && touch "$2/launcher/config.ini" &&
    head -c 512 /dev/zero >"$2/launcher/1.0.0.0/app.conf.dat"' "no data tree"

finish "every failing step of the demo ends in its verdict line"

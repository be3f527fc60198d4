#!/usr/bin/env bash
# Runs on one build folder take turns: two `scripts/test.sh -R FILTER` started together both end
# "test: OK", and a test run and `scripts/demo.sh` started together end "test: OK" and "demo: OK";
# each time the second run says it waits for the first. These are real runs of the commands on the
# build folder (LAUNCHER_BUILD_DIR, or build/) built by an earlier run, so each takes seconds. Not
# part of the ctest suite, whose own run holds that folder: .ci/run runs it after the suite.
#
# usage: TakeTurnsTest.sh [FILTER]   (a ctest regular expression; default a few Wine suites)
set -uo pipefail

# shellcheck source=ScriptTest.sh
source "$(dirname "${BASH_SOURCE[0]}")/ScriptTest.sh"
# shellcheck source=../../scripts/build-folder.sh
source "$here/scripts/build-folder.sh"
build=$(build_folder)
filter=${1:-^IniFile}
[ -f "$build/build.ninja" ] || { echo "TakeTurnsTest: $build is not built yet; run scripts/test.sh first" >&2; exit 2; }

# A test run and the command scripts/$2.sh on the build folder, the latter started while the test
# run holds the folder; $1 names the pair.
pair() {
    local name=$1 command=$2 first second
    shift 2
    (cd "$here" && bash scripts/test.sh -R "$filter") >"$WORK/$name.first" 2>&1 &
    first=$!
    # A bound on hangs only: the wait ends as soon as the first run holds the folder.
    for _ in $(seq 1200); do
        flock -n "$build/.run.lock" true || break
        sleep 0.05
    done
    (cd "$here" && bash "scripts/$command.sh" "$@") >"$WORK/$name.second" 2>&1 &
    second=$!
    wait "$first" "$second"
    [ "$(tail -n1 "$WORK/$name.first")" = "test: OK" ] \
        || fail "$name: the first run ended\n$(tail -n 30 "$WORK/$name.first")"
    grep -qxF "$command: waiting for another run on $build to finish" "$WORK/$name.second" \
        || fail "$name: the second run did not wait for the first:\n$(head -n 5 "$WORK/$name.second")"
}

pair two-test-runs test -R "$filter"
[ "$(tail -n1 "$WORK/two-test-runs.second")" = "test: OK" ] \
    || fail "two-test-runs: the second run ended\n$(tail -n 30 "$WORK/two-test-runs.second")"

pair test-run-and-demo demo
[[ $(tail -n1 "$WORK/test-run-and-demo.second") == "demo: OK"* ]] \
    || fail "test-run-and-demo: the demo ended\n$(tail -n 30 "$WORK/test-run-and-demo.second")"

finish "two test runs, and a test run and the demo, on one build folder at once take turns and end OK"

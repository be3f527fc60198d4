#!/usr/bin/env bash
# The start-up benchmark's settings: every setting gives at least one run to take a median of
# (the first-start pairs default to half the pairs, rounded up), and scripts/bench.sh refuses a
# setting that gives none before it builds anything. bench.sh runs in a copy of the scripts it
# needs, with a stand-in for the build; nothing is built or run under Wine.
#
# usage: BenchSettingsTest.sh
set -uo pipefail

# shellcheck source=ScriptTest.sh
source "$(dirname "${BASH_SOURCE[0]}")/ScriptTest.sh"

# The options startup_ab.py runs with for these arguments: "pairs first-start-pairs phase-runs
# breakdown-runs", or its refusal on stderr.
options() {
    python3 - "$@" <<PY
import sys
sys.path.insert(0, "$here/bench")
import startup_ab
o = startup_ab.parse_options(["build", *sys.argv[1:]])
print(o.pairs, o.first_start_pairs, o.phase_runs, o.breakdown_runs)
PY
}
expect_options() {
    local want=$1 actual
    shift
    actual=$(options "$@" 2>&1)
    [ "$actual" = "$want" ] || fail "startup_ab.py $*: '$actual', wanted '$want'"
}
expect_refused() {
    local actual status=0
    actual=$(options "$@" 2>&1) || status=$?
    [ "$status" -eq 2 ] && [[ $actual == *"a whole number of at least"* ]] \
        || fail "startup_ab.py $*: exit code $status, '$actual'"
}

expect_options "40 20 15 0"
expect_options "1 1 15 0" --pairs 1
expect_options "3 2 15 0" --pairs 3
expect_options "80 40 15 30" --pairs 80 --breakdown-runs 30
expect_options "2 5 1 0" --pairs 2 --first-start-pairs 5 --phase-runs 1
expect_refused --pairs 0
expect_refused --pairs x
expect_refused --first-start-pairs 0
expect_refused --phase-runs 0
expect_refused --breakdown-runs -1

# bench.sh with these settings: refused up front (exit 2, the settings named, nothing built), or
# on to the build.
tree=$WORK/tree
mkdir -p "$tree/scripts" "$tree/bench"
cp "$here/scripts/bench.sh" "$here/scripts/build-folder.sh" "$tree/scripts/"
cp "$here/bench/startup_ab.py" "$tree/bench/"
printf 'touch "%s/built"; exit 1\n' "$WORK" >"$tree/scripts/build.sh"
bench() {
    local name=$1 want=$2 status=0
    shift 2
    rm -f "$WORK/built"
    # The copy's own build folder, whatever the run of the suite was given.
    env -u LAUNCHER_BUILD_DIR "$@" bash "$tree/scripts/bench.sh" >"$WORK/$name.out" 2>&1 </dev/null || status=$?
    if [ "$want" = refused ]; then
        [ "$status" -eq 2 ] || fail "bench.sh $name: exit code $status"
        grep -q "^bench: LAUNCHER_BENCH_PAIRS and LAUNCHER_BENCH_FIRST_START_PAIRS take a whole number of at least 1" \
            "$WORK/$name.out" || fail "bench.sh $name: $(cat "$WORK/$name.out")"
        [ -e "$WORK/built" ] && fail "bench.sh $name: built before refusing"
    else
        [ -e "$WORK/built" ] || fail "bench.sh $name: did not go on to the build: $(cat "$WORK/$name.out")"
    fi
}
bench no-pairs refused LAUNCHER_BENCH_PAIRS=0
bench no-first-start-pairs refused LAUNCHER_BENCH_FIRST_START_PAIRS=0
bench words refused LAUNCHER_BENCH_BREAKDOWN_RUNS=some
bench one-pair builds LAUNCHER_BENCH_PAIRS=1
bench defaults builds

finish "every start-up setting gives a run to take a median of, or is refused up front"

#!/usr/bin/env bash
# Two bootstraps at once on one dependency cache: the second waits for the first to finish and
# then finds what the first built. The cache is a throwaway folder; nothing is installed or built.
#
# usage: BootstrapLockTest.sh
set -uo pipefail

# shellcheck source=ScriptTest.sh
source "$(dirname "${BASH_SOURCE[0]}")/ScriptTest.sh"

# One bootstrap's hold on the cache: takes the lock, says so, waits for the word to go on, leaves
# a built mark, then ends (and with it the lock). The second one notes whether the mark was there.
holder() {
    LAUNCHER_DEPS_CACHE=$WORK/cache bash -c '
        source "$1/scripts/bootstrap.sh"
        lock_cache
        echo locked >"$2/$3.locked"
        while [ ! -e "$2/go" ]; do sleep 0.05; done
        [ -e "$2/built" ] && echo found >"$2/$3.result"
        touch "$2/built"' holder "$here" "$WORK" "$1"
}

holder first &
first=$!
# A bound on hangs only: each wait below ends as soon as its condition holds.
for _ in $(seq 600); do [ -e "$WORK/first.locked" ] && break; sleep 0.05; done
[ -e "$WORK/first.locked" ] || fail "the first bootstrap did not take the lock"

holder second 2>"$WORK/second.err" &
second=$!
for _ in $(seq 600); do
    grep -q "waiting for another bootstrap" "$WORK/second.err" 2>/dev/null && break
    [ -e "$WORK/second.locked" ] && break
    sleep 0.05
done
[ -e "$WORK/second.locked" ] && fail "the second bootstrap took the lock the first held"
grep -q "bootstrap: waiting for another bootstrap to finish with $WORK/cache" "$WORK/second.err" \
    || fail "the second bootstrap does not say it waits: $(cat "$WORK/second.err")"

touch "$WORK/go"
wait "$first" "$second"
[ -e "$WORK/second.result" ] || fail "the second bootstrap did not find what the first built"

finish "the second bootstrap waits for the first and finds its work done"

#!/usr/bin/env bash
# Two bootstraps at once on one dependency cache: the second waits for the first to finish and
# then finds what the first built; the fuzz build's cache steps wait the same way, and free the
# cache once done. The lock lies inside the cache: a cache folder of the user's own under a parent
# they cannot write works, and one that cannot be written stops the run with a message naming the
# lock. The cache is a throwaway folder; nothing is installed or built.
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

# fuzz.sh on a cache another run holds: it says it waits before any step of its own. Run in a
# session of its own, so that it and the flock it waits in can be ended together.
rm -f "$WORK/go"
holder third &
third=$!
for _ in $(seq 600); do [ -e "$WORK/third.locked" ] && break; sleep 0.05; done
LAUNCHER_DEPS_CACHE=$WORK/cache LAUNCHER_FUZZ_BUILD_DIR=$WORK/fuzz-build \
    setsid bash "$here/scripts/fuzz.sh" none >/dev/null 2>"$WORK/fuzz.err" &
fuzz=$!
for _ in $(seq 600); do
    grep -q "waiting for another bootstrap" "$WORK/fuzz.err" 2>/dev/null && break
    kill -0 "$fuzz" 2>/dev/null || break
    sleep 0.05
done
grep -q "bootstrap: waiting for another bootstrap to finish with $WORK/cache" "$WORK/fuzz.err" \
    || fail "fuzz.sh does not wait for the cache another run holds: $(cat "$WORK/fuzz.err")"
kill -- -"$fuzz" 2>/dev/null
touch "$WORK/go"
wait "$third"

# unlock_cache frees the cache while its shell goes on.
LAUNCHER_DEPS_CACHE=$WORK/cache bash -c '
    source "$1/scripts/bootstrap.sh"
    lock_cache
    unlock_cache
    touch "$2/unlocked"
    while [ ! -e "$2/done" ]; do sleep 0.05; done' unlocker "$here" "$WORK" &
unlocker=$!
for _ in $(seq 600); do [ -e "$WORK/unlocked" ] && break; sleep 0.05; done
flock -n "$WORK/cache/.lock" true || fail "the cache stays locked after unlock_cache"
touch "$WORK/done"
wait "$unlocker"

# Where the user may write: each case lays the cache folder out, then takes the lock as a user with
# no way past permissions (nobody, when the test runs as root). Each case: the layout, the exit code.
LAYOUT=$WORK/layout
mkdir -p "$LAYOUT"
chmod 755 "$WORK" "$LAYOUT"
cp "$here/scripts/bootstrap.sh" "$LAYOUT/bootstrap.sh"
chmod 644 "$LAYOUT/bootstrap.sh"
trap 'chmod -R u+w "$WORK"; rm -rf "$WORK"' EXIT
root=no
[ "$(id -u)" = 0 ] && root=yes
as_user() { if [ $root = yes ]; then setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; else "$@"; fi; }
# Folders the user can write, and one they cannot (made last: the ones inside it come first).
users_folder() { mkdir -p "$1" && if [ $root = yes ]; then chown nobody:nogroup "$1"; fi; }
others_folder() { mkdir -p "$1" && if [ $root = yes ]; then chmod 755 "$1"; else chmod 555 "$1"; fi; }
for case in "parent-not-writable 0" "cache-not-writable 1" "cache-under-a-file 1"; do
    read -r layout want <<<"$case"
    cache=$LAYOUT/$layout/cache
    mkdir -p "$LAYOUT/$layout"
    case $layout in
        parent-not-writable) users_folder "$cache" && others_folder "$LAYOUT/$layout" ;;
        cache-not-writable) users_folder "$LAYOUT/$layout" && others_folder "$cache" ;;
        cache-under-a-file) users_folder "$LAYOUT/$layout" && : >"$LAYOUT/$layout/file" && cache=$LAYOUT/$layout/file/cache ;;
    esac
    status=0
    # shellcheck disable=SC2016
    LAUNCHER_DEPS_CACHE=$cache as_user bash -c 'source "$1"; lock_cache; echo locked' lock "$LAYOUT/bootstrap.sh" \
        >"$WORK/$layout.out" 2>&1 || status=$?
    [ "$status" = "$want" ] || fail "$layout: exit code $status, wanted $want: $(cat "$WORK/$layout.out")"
    if [ "$want" = 0 ]; then
        grep -qx locked "$WORK/$layout.out" || fail "$layout: $(cat "$WORK/$layout.out")"
    else
        grep -qF "bootstrap: error: cannot make the dependency cache's lock $cache/.lock" "$WORK/$layout.out" \
            || fail "$layout: no message naming the lock: $(cat "$WORK/$layout.out")"
    fi
done

finish "a second bootstrap or fuzz build waits for the first and finds its work done; unlock_cache frees the cache; the lock lies inside the cache, or the run names it"

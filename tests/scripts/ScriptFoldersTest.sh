#!/usr/bin/env bash
# The scripts take their folder settings (LAUNCHER_BUILD_DIR, LAUNCHER_FUZZ_BUILD_DIR,
# LAUNCHER_DEPS_CACHE, the folders handed to stage-demo.sh and wine-run.sh) relative to the
# caller's directory or absolute, and hand every program an absolute folder; build.sh and fuzz.sh
# pass LAUNCHER_WARNINGS_AS_ERRORS on to CMake. The scripts run from a copy of the repository's
# scripts in which the dependency steps do nothing, with recording stand-ins of the programs they
# start (cmake, ctest, clang, Wine), so nothing is built, installed or run under Wine.
#
# Two builds at once on one folder take turns. A run holds its folder until the programs it started
# have ended, even when its own process is killed, and a Wine server it leaves running does not
# hold the folder. Wine runs under a UTF-8 locale the machine has. A Windows program's output
# reaches the caller as it ends, whatever it leaves running, and a signal to wine-run.sh reaches it.
#
# usage: ScriptFoldersTest.sh
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
FAILURES=0
fail() { printf 'FAIL: %s: %b\n' "$ROW" "$*" >&2; FAILURES=$((FAILURES + 1)); }

# The copy: the real scripts, and a bootstrap.sh whose steps do nothing.
TREE=$WORK/tree
mkdir -p "$TREE"
cp -r "$here/scripts" "$here/cmake" "$TREE/"
cat >"$TREE/scripts/bootstrap.sh" <<EOF
CACHE=$WORK/cache
BOTAN_MODULES=aes JOBS=1
say() { :; }
die() { echo "bootstrap: error: \$*" >&2; exit 1; }
install_binary_packages() { :; }
lock_cache() { :; }
unlock_cache() { :; }
remove_legacy_source_list() { :; }
update_source_index() { :; }
build_botan() { :; }
version_of() { echo 1.0; }
required_source() { echo "$WORK/cache/src"; }
source_tree() { echo "$WORK/cache/json"; }
if [ "\${BASH_SOURCE[0]}" = "\$0" ]; then echo "$WORK/deps"; fi
EOF

# Stand-ins: each records its name, WINEPREFIX and arguments, one line a call.
CALLS=$WORK/calls
mkdir -p "$WORK/bin"
for program in cmake ctest wine wineserver; do
    # shellcheck disable=SC2016
    printf '#!/bin/sh\necho "%s prefix=$WINEPREFIX $*" >>"%s"\n' "$program" "$CALLS" >"$WORK/bin/$program"
done
# Wine's calls name the locale it runs under.
# shellcheck disable=SC2016
sed -i 's/ \$\*"/ $* lc_all=${LC_ALL-unset}"/' "$WORK/bin/wine"
printf '#!/bin/sh\necho "clang version 14.0.6"\n' >"$WORK/bin/clang"
# A build holds on while $WORK/hold is there, a test run while $WORK/hold-ctest is.
# shellcheck disable=SC2016
printf 'case "$*" in --build*) while [ -e "%s/hold" ]; do sleep 0.05; done ;; esac\n' "$WORK" >>"$WORK/bin/cmake"
printf 'while [ -e "%s/hold-ctest" ]; do sleep 0.05; done\n' "$WORK" >>"$WORK/bin/ctest"
# While $WORK/servers-linger is there, the server Wine's commands start stays running, as a real
# one waits for its next client; its process id goes to $WORK/servers.
# shellcheck disable=SC2016
printf 'case "$*" in -p*) [ -e "%s/servers-linger" ] && { sleep 300 </dev/null >/dev/null 2>&1 & echo $! >>"%s/servers"; } ;; esac\n' \
    "$WORK" "$WORK" >>"$WORK/bin/wineserver"
# A program whose arguments say "leave-a-child" leaves a process behind that holds its output, as
# Wine's desktop does, and ends with 3; one whose arguments say "until-ended" runs until a TERM
# signal ends it.
cat >>"$WORK/bin/wine" <<EOF
case "\$*" in
*leave-a-child*) sleep 300 & echo \$! >"$WORK/lingering"; echo answer; echo complaint >&2; exit 3 ;;
*until-ended*) trap 'echo ended >"$WORK/program-ended"; exit 143' TERM; : >"$WORK/program-running"
    while :; do sleep 0.05; done ;;
esac
EOF
# setarch ARCH -R PROGRAM...: runs the program.
printf '#!/bin/sh\nshift 2\nexec "$@"\n' >"$WORK/bin/setarch"
chmod +x "$WORK/bin"/*
export PATH=$WORK/bin:$PATH
unset WINEPREFIX LAUNCHER_BUILD_DIR LAUNCHER_FUZZ_BUILD_DIR LAUNCHER_DEPS_CACHE LAUNCHER_CMAKE_ARGS LAUNCHER_WARNINGS_AS_ERRORS \
    LAUNCHER_HELD_FOLDER LAUNCHER_FOLDER_LOCK LAUNCHER_WINE_LC_ALL

# Every row runs from a caller's directory of its own; relative settings are taken from there.
row() {
    ROW=$1 CALLER=$WORK/callers/$1
    mkdir -p "$CALLER"
    : >"$CALLS"
}
in_caller() { (cd "$CALLER" && "$@") >"$WORK/out" 2>&1; }
# The calls recorded hold this text.
expect_call() {
    grep -qF -- "$1" "$CALLS" || fail "no call with '$1'; calls:\n$(cat "$CALLS")\noutput:\n$(cat "$WORK/out")"
}
expect_no_call() {
    ! grep -qF -- "$1" "$CALLS" || fail "a call with '$1'; calls:\n$(cat "$CALLS")"
}

for setting in relative absolute; do
    row "build-$setting"
    dir=build/one && [ $setting = absolute ] && dir=$CALLER/build/one
    LAUNCHER_BUILD_DIR=$dir in_caller bash "$TREE/scripts/build.sh" || fail "exit $?: $(cat "$WORK/out")"
    [ "$(tail -n1 "$WORK/out")" = "$CALLER/build/one" ] || fail "printed $(tail -n1 "$WORK/out")"
    expect_call "cmake prefix= -S $TREE -B $CALLER/build/one -G Ninja"
    expect_call "cmake prefix= --build $CALLER/build/one"

    # The Wine prefix of the warm-up and the ctest directory are the build's, absolute.
    row "test-$setting"
    dir=build/two && [ $setting = absolute ] && dir=$CALLER/build/two
    LAUNCHER_BUILD_DIR=$dir in_caller bash "$TREE/scripts/test.sh" -R None || fail "exit $?: $(cat "$WORK/out")"
    expect_call "wine prefix=$CALLER/build/two/wineprefix cmd.exe /c exit 0"
    expect_call "ctest prefix= --test-dir $CALLER/build/two "

    row "fuzz-$setting"
    dir=fuzz && [ $setting = absolute ] && dir=$CALLER/fuzz
    # Stops at the target, which the stand-in cmake never builds.
    LAUNCHER_FUZZ_BUILD_DIR=$dir in_caller bash "$TREE/scripts/fuzz.sh" none
    expect_call "cmake prefix= -S $TREE/fuzz -B $CALLER/fuzz "
    grep -qF "no fuzz target named none" "$WORK/out" || fail "output: $(cat "$WORK/out")"

    row "wine-run-$setting"
    dir=prefix && [ $setting = absolute ] && dir=$CALLER/prefix
    in_caller bash "$TREE/cmake/wine-run.sh" "$dir" probe.exe || fail "exit $?: $(cat "$WORK/out")"
    expect_call "wine prefix=$CALLER/prefix probe.exe"

    # A build's files as stage-demo.sh reads them, and the installation it stages from them.
    row "stage-demo-$setting"
    for file in src/launcher/launcher.exe tests/programs/zev/ZEV.exe tests/programs/telemetry/telemetry_standin.dll; do
        mkdir -p "$CALLER/build/$(dirname "$file")" && echo "$file" >"$CALLER/build/$file"
    done
    echo 'CMAKE_PROJECT_VERSION:STATIC=1.2.3.4' >"$CALLER/build/CMakeCache.txt"
    build=build demo=staged && [ $setting = absolute ] && build=$CALLER/build demo=$CALLER/staged
    in_caller bash "$TREE/scripts/stage-demo.sh" "$build" "$demo" || fail "exit $?: $(cat "$WORK/out")"
    expect_call "wine prefix=$CALLER/build/wineprefix $CALLER/build/tools/appconf/appconf.exe seal"
    expect_call "Z:$CALLER/staged/launcher/1.2.3.4/app.conf.dat"
    { [ -f "$CALLER/staged/launcher/launcher.exe" ] && [ -f "$CALLER/staged/launcher/1.2.3.4/ZEV.exe" ]; } \
        || fail "nothing staged in $CALLER/staged"
done

# The real bootstrap: sourced, it only defines its steps and settings.
row bootstrap-cache-relative
actual=$(cd "$CALLER" && LAUNCHER_DEPS_CACHE=deps bash -c 'source "$1" && echo "$CACHE"' _ "$here/scripts/bootstrap.sh")
[ "$actual" = "$CALLER/deps" ] || fail "cache $actual"

# LAUNCHER_WARNINGS_AS_ERRORS, when set, reaches CMake, also for a build directory configured
# before without it; unset, a configured build directory is left as it is.
row warnings
mkdir -p "$CALLER/build"
touch "$CALLER/build/build.ninja"
printf 'CMAKE_PREFIX_PATH:UNINITIALIZED=%s\nLAUNCHER_WARNINGS_AS_ERRORS:BOOL=OFF\n' "$WORK/deps" >"$CALLER/build/CMakeCache.txt"
LAUNCHER_BUILD_DIR=build in_caller bash "$TREE/scripts/build.sh" || fail "exit $?: $(cat "$WORK/out")"
expect_no_call "-S $TREE"
LAUNCHER_WARNINGS_AS_ERRORS=OFF LAUNCHER_BUILD_DIR=build in_caller bash "$TREE/scripts/build.sh" || fail "exit $?"
expect_no_call "-S $TREE"
LAUNCHER_WARNINGS_AS_ERRORS=ON LAUNCHER_BUILD_DIR=build in_caller bash "$TREE/scripts/build.sh" || fail "exit $?"
expect_call "-B $CALLER/build -G Ninja -DCMAKE_TOOLCHAIN_FILE=$TREE/cmake/mingw-w64-x86_64.cmake -DCMAKE_PREFIX_PATH=$WORK/deps -DLAUNCHER_WARNINGS_AS_ERRORS=ON"
LAUNCHER_WARNINGS_AS_ERRORS=ON LAUNCHER_FUZZ_BUILD_DIR=fuzz in_caller bash "$TREE/scripts/fuzz.sh" none
expect_call "-S $TREE/fuzz -B $CALLER/fuzz "
expect_call "-DLAUNCHER_JSON_INCLUDE_DIR=$WORK/cache/json/single_include -DLAUNCHER_WARNINGS_AS_ERRORS=ON"

# Two builds at once on one folder: the second says it waits, and builds after the first ended.
row build-folder-takes-turns
builds() { grep -c -- "--build $CALLER/build" "$CALLS"; }
touch "$WORK/hold"
(cd "$CALLER" && LAUNCHER_BUILD_DIR=build bash "$TREE/scripts/build.sh") >"$WORK/first.out" 2>&1 &
first=$!
# Bounds on hangs only: each wait ends as soon as its condition holds.
for _ in $(seq 600); do [ "$(builds)" -ge 1 ] && break; sleep 0.05; done
(cd "$CALLER" && LAUNCHER_BUILD_DIR=build bash "$TREE/scripts/build.sh") >"$WORK/second.out" 2>&1 &
second=$!
for _ in $(seq 600); do grep -q "waiting" "$WORK/second.out" && break; sleep 0.05; done
grep -qxF "build: waiting for another run on $CALLER/build to finish" "$WORK/second.out" \
    || fail "the second build does not say it waits: $(cat "$WORK/second.out")"
[ "$(builds)" = 1 ] || fail "the second build ran beside the first:\n$(cat "$CALLS")"
rm "$WORK/hold"
wait "$first" || fail "the first build: exit $?"
wait "$second" || fail "the second build: exit $?"
[ "$(builds)" = 2 ] || fail "the second build did not build after the first:\n$(cat "$CALLS")"

# Killing a test run's own process (as a caller's time-out does) leaves the folder held while the
# tests it started go on: a second run waits for them.
row killed-run-keeps-folder
touch "$WORK/hold-ctest"
(cd "$CALLER" && LAUNCHER_BUILD_DIR=build exec bash "$TREE/scripts/test.sh" -R None) >"$WORK/killed.out" 2>&1 &
first=$!
for _ in $(seq 600); do grep -q "^ctest " "$CALLS" && break; sleep 0.05; done
kill -KILL "$first"
wait "$first" 2>/dev/null
flock -n "$CALLER/build/.run.lock" true && fail "the folder is free while the killed run's tests go on"
(cd "$CALLER" && LAUNCHER_BUILD_DIR=build bash "$TREE/scripts/test.sh" -R None) >"$WORK/after-kill.out" 2>&1 &
second=$!
for _ in $(seq 600); do grep -q "waiting" "$WORK/after-kill.out" && break; sleep 0.05; done
grep -qxF "test: waiting for another run on $CALLER/build to finish" "$WORK/after-kill.out" \
    || fail "the second run does not wait for the killed run's tests: $(cat "$WORK/after-kill.out")"
rm "$WORK/hold-ctest"
wait "$second" || fail "the second run: exit $?: $(cat "$WORK/after-kill.out")"

# A Wine server that a run's Wine commands leave running does not hold the folder after the run.
row wine-server-outlives-run
touch "$WORK/servers-linger"
(cd "$CALLER" && LAUNCHER_BUILD_DIR=build bash "$TREE/scripts/test.sh" -R None) >"$WORK/out" 2>&1 \
    || fail "exit $?: $(cat "$WORK/out")"
rm "$WORK/servers-linger"
if [ -s "$WORK/servers" ]; then
    flock -n "$CALLER/build/.run.lock" true || fail "the Wine server left running holds the folder"
    xargs kill <"$WORK/servers"
else
    fail "no Wine server was left running: $(cat "$CALLS")"
fi

# Wine runs under the caller's locale when the machine has it as a UTF-8 one, under C.UTF-8
# otherwise; LAUNCHER_WINE_LC_ALL is kept whatever the machine has. Each case: the caller's
# settings, and the LC_ALL Wine runs under.
row wine-locale
for case in "LANG=C.UTF-8:unset" "LANG=xx_XX.UTF-8:C.UTF-8" "LC_ALL=xx_XX.UTF-8 LANG=C.UTF-8:C.UTF-8" \
    "LC_CTYPE=xx_XX.UTF-8 LANG=C.UTF-8:C.UTF-8" "LANG=C:C.UTF-8" ":C.UTF-8" "LC_ALL=C.UTF-8:C.UTF-8" \
    "LAUNCHER_WINE_LC_ALL=ja_JP.UTF-8 LANG=C.UTF-8:ja_JP.UTF-8"; do
    settings=${case%:*} want=${case##*:}
    : >"$CALLS"
    # shellcheck disable=SC2086 # the settings are words on purpose
    in_caller env -u LANG -u LC_ALL -u LC_CTYPE $settings bash "$TREE/cmake/wine-run.sh" prefix probe.exe
    grep -q " probe.exe lc_all=$want\$" "$CALLS" || fail "'$settings': $(grep probe.exe "$CALLS")"
done

# A process the program leaves behind holding its output does not keep the caller's reader waiting:
# the output, the error output and the exit code arrive as the program ends.
row output-after-the-program
(cd "$CALLER" && exec bash "$TREE/cmake/wine-run.sh" prefix probe.exe leave-a-child) 2>"$WORK/err" \
    | timeout 30 cat >"$WORK/out"
statuses=("${PIPESTATUS[@]}")
[ "${statuses[1]}" != 124 ] || fail "the reader waited for the process left behind"
[ "${statuses[0]}" = 3 ] || fail "exit ${statuses[0]}"
if [ "$(cat "$WORK/out")" != answer ] || [ "$(cat "$WORK/err")" != complaint ]; then
    fail "output '$(cat "$WORK/out")', error output '$(cat "$WORK/err")'"
fi
[ -s "$WORK/lingering" ] && kill "$(cat "$WORK/lingering")"

# A TERM signal to wine-run.sh ends the program it runs.
row signal-reaches-the-program
(cd "$CALLER" && exec bash "$TREE/cmake/wine-run.sh" prefix probe.exe until-ended) >/dev/null 2>&1 &
runner=$!
for _ in $(seq 200); do [ -e "$WORK/program-running" ] && break; sleep 0.05; done
kill -TERM "$runner"
for _ in $(seq 200); do [ -e "$WORK/program-ended" ] && break; sleep 0.05; done
[ -e "$WORK/program-ended" ] || fail "the program still runs"
wait "$runner" 2>/dev/null

if [ "$FAILURES" -gt 0 ]; then
    echo "ScriptFoldersTest: $FAILURES failure(s)" >&2
    exit 1
fi
echo "ScriptFoldersTest: OK"

#!/usr/bin/env bash
# A cached step of the set-up cut short, killed or failing on a full disk, leaves nothing a later
# run takes as done, and the next run finishes the set-up with no manual step:
# - the bootstrap's libraries: its real steps (scripts/bootstrap.sh's main) on small fake sources,
#   a Botan whose configure.py writes a Makefile and a stand-in cmake, whose installs write each
#   library's files one after the other, the library file first; a cache filled by the earlier
#   bootstrap, which wrote no marks, is used as it is when every install in it ran to the end;
# - the Wine prefix: cmake/wine-run.sh with stand-ins of Wine's commands.
# Needs neither root nor network; nothing is built, installed or run under Wine.
#
# usage: CachedStepsTest.sh
set -uo pipefail

# shellcheck source=ScriptTest.sh
source "$(dirname "${BASH_SOURCE[0]}")/ScriptTest.sh"
fail() { printf 'FAIL: %s: %b\n' "$ROW" "$*" >&2; FAILURES=$((FAILURES + 1)); }
ROW=setup
# shellcheck source=../../scripts/bootstrap.sh
source "$here/scripts/bootstrap.sh"
set +e
CALLS=$WORK/calls
BIN=$WORK/bin
mkdir -p "$BIN" "$WORK/order"
export PATH=$BIN:$PATH CALLS WORK

# Each library's files in the order its install writes them: the library file first, the file the
# bootstrap takes an earlier cache's library by last.
for name in botan fmt spdlog googletest benchmark nlohmann_json; do
    case $name in
        botan) first=lib/libbotan-3.a ;;
        googletest) first=lib/libgtest.a ;;
        nlohmann_json) first=include/nlohmann/json.hpp ;;
        *) first=lib/lib$name.a ;;
    esac
    printf '%s\n' "$first" "include/$name/$name.h" "$(earlier_last_file "$name")" >"$WORK/order/$name"
done
# What spdlog's configure looks for: a file of fmt's install after libfmt.a.
FMT_PACKAGE=include/fmt/fmt.h

# fake-install NAME PREFIX: writes the library's files, each holding the library's name. After the
# first one it stops as a full disk does while $WORK/full-NAME is there, and holds while
# $WORK/hold-NAME is there; while $WORK/hold-last-NAME is there, it holds halfway through the last.
cat >"$BIN/fake-install" <<'EOF'
#!/usr/bin/env bash
name=$1 prefix=$2 count=0
last=$(wc -l <"$WORK/order/$name")
# A bound on hangs only: the test kills the run while it holds.
hold_while() { for _ in $(seq 1200); do [ -e "$1" ] || break; sleep 0.05; done; }
echo "install $name" >>"$CALLS"
while read -r file; do
    count=$((count + 1))
    mkdir -p "$prefix/${file%/*}"
    if [ "$count" = "$last" ] && [ -e "$WORK/hold-last-$name" ]; then
        printf '%s' "${name:0:2}" >"$prefix/$file"
        hold_while "$WORK/hold-last-$name"
    fi
    echo "$name" >"$prefix/$file"
    [ "$count" = 1 ] || continue
    [ -e "$WORK/full-$name" ] && { echo "$prefix/${file%/*}: No space left on device" >&2; exit 1; }
    hold_while "$WORK/hold-$name"
done <"$WORK/order/$name"
EOF
# cmake -S SRC -B BUILD ... -DCMAKE_INSTALL_PREFIX=PREFIX ... | --build BUILD ... | --install BUILD
cat >"$BIN/cmake" <<EOF
#!/usr/bin/env bash
case \$1 in
    -S)
        build=\$4 prefix=
        for arg; do case \$arg in -DCMAKE_INSTALL_PREFIX=*) prefix=\${arg#*=} ;; esac; done
        if [ "\${build##*/}" = spdlog ] && [ ! -e "\$prefix/$FMT_PACKAGE" ]; then
            echo 'Could not find a package configuration file provided by "fmt"' >&2
            exit 1
        fi
        mkdir -p "\$build" && echo "\$prefix" >"\$build/prefix" ;;
    --install) exec fake-install "\${2##*/}" "\$(cat "\$2/prefix")" ;;
esac
EOF
chmod +x "$BIN"/*

# A cache whose sources are unpacked fakes; Botan's configure.py writes a Makefile that installs it.
fake_cache() {
    local spec dir
    rm -rf "$WORK/cache"
    for spec in "${SOURCE_PACKAGES[@]}"; do
        dir=$WORK/cache/src/${spec%%:*}-${spec#*:}
        mkdir -p "$dir/tree" && touch "$dir/.unpacked"
    done
    cat >"$WORK/cache/src/botan-$(version_of botan)/tree/configure.py" <<'EOF'
import sys
prefix = next(a for a in sys.argv if a.startswith("--prefix=")).split("=", 1)[1]
open("Makefile", "w").write(f"all:\ninstall:\n\tfake-install botan {prefix}\n")
EOF
    CACHE=$WORK/cache PREFIX=$(CACHE=$WORK/cache prefix_for "${SOURCE_PACKAGES[@]}")
}

# One run of the bootstrap's main on the fake cache, in a session of its own; machine steps left out.
# Output in $WORK/run.out.
start_bootstrap() {
    : >"$CALLS"
    # shellcheck disable=SC2016
    LAUNCHER_DEPS_CACHE=$WORK/cache setsid bash -c '
        source "$1/scripts/bootstrap.sh"
        install_binary_packages() { :; }
        remove_legacy_source_list() { :; }
        main' bootstrap "$here" >"$WORK/run.out" 2>&1 &
    RUN=$!
}
run_bootstrap() {
    local status=0
    start_bootstrap
    wait "$RUN" || status=$?
    return $status
}

# Every library's files are in the prefix, whole, and the run printed it last.
expect_complete() {
    local name file missing=()
    [ "$(tail -n1 "$WORK/run.out")" = "$PREFIX" ] || fail "the run ended:\n$(tail -n 5 "$WORK/run.out")"
    for name in botan fmt spdlog googletest benchmark nlohmann_json; do
        while read -r file; do
            [ "$(cat "$PREFIX/$file" 2>/dev/null)" = "$name" ] || missing+=("$file")
        done <"$WORK/order/$name"
    done
    [ ${#missing[@]} -eq 0 ] || fail "missing or cut in the prefix: ${missing[*]}"
}
expect_installs() {
    local actual
    actual=$(sed -n 's/^install //p' "$CALLS" | paste -sd ' ')
    [ "$actual" = "$*" ] || fail "installs '$actual', wanted '$*'\n$(tail -n 5 "$WORK/run.out")"
}

# A first run cut short during one library's install: killed (Ctrl-C, a kill) as its library file
# appears or halfway through the last file it writes, or stopped by a full disk after its library
# file.
for case in "killed botan" "killed fmt" "killed-in-the-last-file fmt" "full-disk fmt"; do
    read -r how name <<<"$case"
    ROW="$how during $name's install"
    fake_cache
    library=$(head -n1 "$WORK/order/$name")
    if [ "$how" != full-disk ]; then
        hold=$WORK/hold-$name appears=$PREFIX/$library
        if [ "$how" = killed-in-the-last-file ]; then
            hold=$WORK/hold-last-$name appears=$PREFIX/$(tail -n1 "$WORK/order/$name")
        fi
        touch "$hold"
        start_bootstrap
        # A bound on hangs only: the wait ends as soon as the file appears.
        for _ in $(seq 1200); do [ -e "$appears" ] && break; sleep 0.05; done
        kill -KILL -- -"$RUN"
        wait "$RUN" 2>/dev/null
        rm -f "$hold"
    else
        touch "$WORK/full-$name"
        run_bootstrap && fail "the first run ended 0"
        grep -qxF "bootstrap: error: $name build failed" "$WORK/run.out" \
            || fail "the failure does not name $name:\n$(tail -n 5 "$WORK/run.out")"
        rm -f "$WORK/full-$name"
    fi
    [ -e "$PREFIX/$library" ] || fail "the first run did not get as far as $library"
    run_bootstrap || fail "the second run: exit $?:\n$(tail -n 5 "$WORK/run.out")"
    expect_complete
    run_bootstrap || fail "the third run: exit $?"
    expect_installs
done

# A prefix the earlier bootstrap filled: library files and all, but no marks.
earlier_prefix() {
    local name file
    fake_cache
    for name in botan fmt spdlog googletest benchmark nlohmann_json; do
        while read -r file; do
            mkdir -p "$PREFIX/${file%/*}" && echo "$name" >"$PREFIX/$file"
        done <"$WORK/order/$name"
    done
}
ROW="earlier cache, every install whole"
earlier_prefix
run_bootstrap || fail "exit $?:\n$(tail -n 5 "$WORK/run.out")"
expect_installs
expect_complete

ROW="earlier cache, cut after libfmt.a"
earlier_prefix
sed 1d "$WORK/order/fmt" | while read -r file; do rm "$PREFIX/$file"; done
run_bootstrap || fail "exit $?:\n$(tail -n 5 "$WORK/run.out")"
expect_installs fmt
expect_complete

# ---- the Wine prefix ----

# Stand-ins: wineboot -i writes the prefix's files, and stops as on a full disk while
# $WORK/wineboot-full is there, or holds while $WORK/wineboot-hold is; every call is recorded.
cat >"$BIN/wine" <<'EOF'
#!/usr/bin/env bash
echo "wine $*" >>"$CALLS"
[ "$*" = "wineboot -i" ] || exit 0
mkdir -p "$WINEPREFIX/drive_c" && echo set-up >"$WINEPREFIX/system.reg"
[ -e "$WORK/wineboot-full" ] && exit 1
for _ in $(seq 1200); do [ -e "$WORK/wineboot-hold" ] || break; sleep 0.05; done
EOF
# shellcheck disable=SC2016
printf '#!/bin/sh\necho "wineserver $*" >>"$CALLS"\n' >"$BIN/wineserver"
# setarch ARCH -R PROGRAM...: runs the program.
printf '#!/bin/sh\nshift 2\nexec "$@"\n' >"$BIN/setarch"
chmod +x "$BIN"/*
WINE_PREFIX=$WORK/wineprefix

wine_run() { : >"$CALLS"; bash "$here/cmake/wine-run.sh" "$WINE_PREFIX" probe.exe >"$WORK/run.out" 2>&1; }
# The prefix was set up and the program ran; $1: the cut run's file (in the prefix, not the
# set-up's) must be gone, or stay.
expect_set_up() {
    grep -qxF "wine wineboot -i" "$CALLS" || fail "not set up:\n$(cat "$CALLS")"
    grep -qxF "wine probe.exe" "$CALLS" || fail "the program did not run:\n$(cat "$WORK/run.out")"
    [ -f "$WINE_PREFIX/.launcher-ready" ] || fail "not marked ready"
    if [ "$1" = gone ]; then
        [ -e "$WINE_PREFIX/drive_c/left-over" ] && fail "the cut set-up's files stay"
    else
        [ -e "$WINE_PREFIX/drive_c/left-over" ] || fail "a prefix this script never began lost its files"
    fi
}

ROW="Wine prefix set-up on a full disk"
rm -rf "$WINE_PREFIX"
touch "$WORK/wineboot-full"
wine_run && fail "exit 0:\n$(cat "$WORK/run.out")"
grep -qxF "wine-run: error: cannot set up the Wine prefix $WINE_PREFIX; the next run makes it anew" "$WORK/run.out" \
    || fail "output:\n$(cat "$WORK/run.out")"
grep -qxF "wine probe.exe" "$CALLS" && fail "the program ran in a prefix not set up"
rm "$WORK/wineboot-full"
touch "$WINE_PREFIX/drive_c/left-over"
wine_run || fail "the next run: exit $?:\n$(cat "$WORK/run.out")"
expect_set_up gone

ROW="Wine prefix set-up killed"
rm -rf "$WINE_PREFIX"
touch "$WORK/wineboot-hold"
: >"$CALLS"
setsid bash "$here/cmake/wine-run.sh" "$WINE_PREFIX" probe.exe >/dev/null 2>&1 &
cut=$!
for _ in $(seq 1200); do [ -e "$WINE_PREFIX/system.reg" ] && break; sleep 0.05; done
kill -KILL -- -"$cut"
wait "$cut" 2>/dev/null
rm "$WORK/wineboot-hold"
touch "$WINE_PREFIX/drive_c/left-over"
wine_run || fail "the next run: exit $?:\n$(cat "$WORK/run.out")"
expect_set_up gone

ROW="Wine prefix ready"
wine_run || fail "exit $?:\n$(cat "$WORK/run.out")"
grep -qxF "wine wineboot -i" "$CALLS" && fail "set up again"
grep -qxF "wine probe.exe" "$CALLS" || fail "the program did not run"

ROW="Wine prefix this script never began"
rm -rf "$WINE_PREFIX"
mkdir -p "$WINE_PREFIX/drive_c" && touch "$WINE_PREFIX/drive_c/left-over"
wine_run || fail "exit $?:\n$(cat "$WORK/run.out")"
expect_set_up kept

finish "a library install or Wine prefix set-up cut short is done again by the next run, which ends complete; an earlier whole cache is used as it is"

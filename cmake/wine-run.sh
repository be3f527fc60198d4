#!/usr/bin/env bash
# Runs a Windows program of the build under Wine, in a prefix of the build's own.
# usage: wine-run.sh PREFIX PROGRAM [ARGS...]
set -u
# Wine takes only an absolute prefix; a relative one is taken from the caller's directory.
if [[ $1 = /* ]]; then export WINEPREFIX=$1; else export WINEPREFIX=$PWD/$1; fi
shift
# Wine makes Unix file names in the character set of the locale it runs under: under a locale that
# is not UTF-8, or one the machine lacks (ssh forwards the LANG of the desktop one logs in from),
# a file name outside ASCII cannot be made. So Wine runs under the caller's locale when the machine
# has it as a UTF-8 one, under C.UTF-8 otherwise.
# LAUNCHER_WINE_LC_ALL names a locale for every category that is kept even where the machine lacks
# it: Wine still takes the Windows code page from its name (file names outside ASCII then fail).
if [ -n "${LAUNCHER_WINE_LC_ALL:-}" ]; then
    export LC_ALL=$LAUNCHER_WINE_LC_ALL
elif [ "$(LC_ALL=${LC_ALL:-${LC_CTYPE:-${LANG:-}}} locale charmap 2>/dev/null)" != UTF-8 ]; then
    export LC_ALL=C.UTF-8
fi
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# No display: message boxes return at once instead of waiting for a click.
unset DISPLAY WAYLAND_DISPLAY
# The lock of the build folder the calling run holds (scripts/build-folder.sh): a Wine server or
# service outlives the run and must not keep the folder held after it.
if [ -n "${LAUNCHER_FOLDER_LOCK:-}" ]; then exec {LAUNCHER_FOLDER_LOCK}>&-; fi

# Without address randomisation: with it, about one start in a few thousand fails before the
# program runs ("failed to map the shared user data"), when the loader lands where the fixed
# shared page must go. Wine's own child processes inherit the setting.
wine_fixed() {
    setarch "$(uname -m)" -R wine "$@"
}

# Makes the prefix: the mark that it is ready is written only once the whole set-up is on disk.
# A prefix whose set-up this script began and never finished (killed, a full disk) is removed first:
# nothing in it can be trusted. One this script never began (no mark of either kind) is set up
# where it is.
set_up_prefix() {
    if [ -f "$WINEPREFIX/.launcher-setting-up" ]; then
        wineserver -k </dev/null >/dev/null 2>&1 9>&-
        rm -rf "$WINEPREFIX"
    fi
    mkdir -p "$WINEPREFIX" && : >"$WINEPREFIX/.launcher-setting-up" \
        && wine_fixed wineboot -i </dev/null >/dev/null 2>&1 9>&- \
        && wine_fixed winecfg /v win10 </dev/null >/dev/null 2>&1 9>&- \
        && wineserver -w 9>&- && sync -f "$WINEPREFIX" \
        && mv "$WINEPREFIX/.launcher-setting-up" "$WINEPREFIX/.launcher-ready"
}

mkdir -p "$(dirname "$WINEPREFIX")"
(
    flock 9
    if [ ! -f "$WINEPREFIX/.launcher-ready" ] && ! set_up_prefix; then
        echo "wine-run: error: cannot set up the Wine prefix $WINEPREFIX; the next run makes it anew" >&2
        exit 1
    fi
    # Keep one server with its services alive between the many short test processes. The services
    # outlive the command that starts them and inherit its stdio and the lock, so neither is passed.
    if wineserver -p30 </dev/null >/dev/null 2>&1 9>&-; then
        wine_fixed wineboot </dev/null >/dev/null 2>&1 9>&-
    fi
) 9>"$WINEPREFIX.lock" || exit

# The program's output reaches the caller through files, once the program has ended. Processes
# Wine starts on its behalf inherit its standard output and error and may outlive it (the
# desktop's explorer.exe, started by the first window; a child left waiting when its parent ended
# while starting it): one holding a pipe of the caller's would keep a reader such as ctest waiting
# until its time limit. A signal to this script goes on to the program.
output=$(mktemp -d) || exit
trap 'rm -rf "$output"' EXIT
setarch "$(uname -m)" -R wine "$@" <&0 >"$output/out" 2>"$output/err" &
program=$!
trap 'kill -TERM "$program" 2>/dev/null' TERM INT HUP
status=0
wait "$program" || status=$?
# A signal ends the wait before the program has ended.
while kill -0 "$program" 2>/dev/null; do
    status=0
    wait "$program" || status=$?
done
cat "$output/out"
cat "$output/err" >&2
exit "$status"

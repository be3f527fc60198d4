#!/usr/bin/env bash
# Runs a Windows program of the build under Wine, in a prefix of the build's own.
# usage: wine-run.sh PREFIX PROGRAM [ARGS...]
set -u
export WINEPREFIX=$1
shift
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# No display: message boxes return at once instead of waiting for a click.
unset DISPLAY WAYLAND_DISPLAY

mkdir -p "$(dirname "$WINEPREFIX")"
(
    flock 9
    if [ ! -f "$WINEPREFIX/.launcher-ready" ]; then
        wine wineboot -i </dev/null >/dev/null 2>&1 9>&-
        wine winecfg /v win10 </dev/null >/dev/null 2>&1 9>&-
        wineserver -w 9>&-
        touch "$WINEPREFIX/.launcher-ready"
    fi
    # Keep one server with its services alive between the many short test processes. The services
    # outlive the command that starts them and inherit its stdio and the lock, so neither is passed.
    if wineserver -p30 </dev/null >/dev/null 2>&1 9>&-; then
        wine wineboot </dev/null >/dev/null 2>&1 9>&-
    fi
) 9>"$WINEPREFIX.lock"

exec wine "$@"

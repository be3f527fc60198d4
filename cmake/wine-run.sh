#!/usr/bin/env bash
# Runs a Windows program of the build under Wine, in a prefix of the build's own.
# usage: wine-run.sh PREFIX PROGRAM [ARGS...]
set -u
# Wine takes only an absolute prefix; a relative one is taken from the caller's directory.
if [[ $1 = /* ]]; then export WINEPREFIX=$1; else export WINEPREFIX=$PWD/$1; fi
shift
# Wine makes Unix file names in the character set of the locale: in an environment that names no
# UTF-8 locale (a fresh system or a container names none) a file name outside ASCII cannot be made.
# A locale set for every category (LC_ALL) is the caller's choice and stays.
if [ -z "${LC_ALL:-}" ]; then
    case ${LC_CTYPE:-${LANG:-}} in
        *.[Uu][Tt][Ff]-8 | *.[Uu][Tt][Ff]8) ;;
        *) export LC_CTYPE=C.UTF-8 ;;
    esac
fi
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# No display: message boxes return at once instead of waiting for a click.
unset DISPLAY WAYLAND_DISPLAY

# Without address randomisation: with it, about one start in a few thousand fails before the
# program runs ("failed to map the shared user data"), when the loader lands where the fixed
# shared page must go. Wine's own child processes inherit the setting.
wine_fixed() {
    setarch "$(uname -m)" -R wine "$@"
}

mkdir -p "$(dirname "$WINEPREFIX")"
(
    flock 9
    if [ ! -f "$WINEPREFIX/.launcher-ready" ]; then
        wine_fixed wineboot -i </dev/null >/dev/null 2>&1 9>&-
        wine_fixed winecfg /v win10 </dev/null >/dev/null 2>&1 9>&-
        wineserver -w 9>&-
        touch "$WINEPREFIX/.launcher-ready"
    fi
    # Keep one server with its services alive between the many short test processes. The services
    # outlive the command that starts them and inherit its stdio and the lock, so neither is passed.
    if wineserver -p30 </dev/null >/dev/null 2>&1 9>&-; then
        wine_fixed wineboot </dev/null >/dev/null 2>&1 9>&-
    fi
) 9>"$WINEPREFIX.lock"

exec setarch "$(uname -m)" -R wine "$@"

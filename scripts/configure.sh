# What scripts/build.sh and scripts/fuzz.sh share about configuring their build directories.
# Sourced; defines only.
#
# LAUNCHER_WARNINGS_AS_ERRORS=ON or OFF, when set, decides whether warnings in the project's own
# code stop the build (the project's checks set ON), and a build directory configured otherwise is
# configured again. Unset, a build directory keeps what it has; a new one only warns.

# The CMake options that follow from the settings, one a line.
configure_options() {
    if [ -n "${LAUNCHER_WARNINGS_AS_ERRORS:-}" ]; then
        echo "-DLAUNCHER_WARNINGS_AS_ERRORS=$LAUNCHER_WARNINGS_AS_ERRORS"
    fi
}

# Succeeds when the build directory $1 is not yet configured for the dependency prefix $2 and the
# settings.
needs_configure() {
    local build=$1 prefix=$2 cache=$1/CMakeCache.txt
    [ -f "$build/build.ninja" ] || return 0
    grep -qxF "CMAKE_PREFIX_PATH:UNINITIALIZED=$prefix" "$cache" 2>/dev/null || return 0
    [ -n "${LAUNCHER_WARNINGS_AS_ERRORS:-}" ] || return 1
    ! grep -qxF "LAUNCHER_WARNINGS_AS_ERRORS:BOOL=$LAUNCHER_WARNINGS_AS_ERRORS" "$cache"
}

# shellcheck shell=bash
# What the scripts that use a build folder share: where it is, and one run at a time on it.
# Sourced after `here` (the repository) is set; defines only.

# The build folder: LAUNCHER_BUILD_DIR, relative to the caller's directory or absolute, or build/.
# Absolute once: every script and program it is handed to sees the same folder.
build_folder() { realpath -m -- "${LAUNCHER_BUILD_DIR:-$here/build}"; }

# A build, a test run, the demo, the benchmark and the fuzzing each hold their folder's lock from
# start to end, so that two runs on one folder take turns: two links of one file at once truncate
# it, and a test run's end would end the Wine processes of another run in the folder's prefix.
# Takes the lock on folder $1 for the calling script $2 (named while it waits) in the calling shell
# itself. The programs it starts inherit the lock, so killing the script's own process (as a
# caller's time-out does) leaves the folder held until the build or the tests it started have
# ended too. Wine's processes never get it (cmake/wine-run.sh closes it: a Wine server waiting for
# its next client must not hold the folder after the run); close it ({LAUNCHER_FOLDER_LOCK}>&-) for
# any other program that may outlive the run. In a run that holds that folder already (a script the
# holding run started), returns at once.
take_turns_on() {
    local folder=$1 name=${2##*/}
    [ "${LAUNCHER_HELD_FOLDER:-}" = "$folder" ] && return 0
    mkdir -p "$folder"
    exec {LAUNCHER_FOLDER_LOCK}>>"$folder/.run.lock"
    if ! flock -n "$LAUNCHER_FOLDER_LOCK"; then
        echo "${name%.sh}: waiting for another run on $folder to finish" >&2
        flock "$LAUNCHER_FOLDER_LOCK"
    fi
    export LAUNCHER_HELD_FOLDER=$folder LAUNCHER_FOLDER_LOCK
}

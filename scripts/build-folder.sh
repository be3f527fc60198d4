# shellcheck shell=bash
# What the scripts that use a build folder share: where it is, and one run at a time on it.
# Sourced after `here` (the repository) is set; defines only.

# The build folder: LAUNCHER_BUILD_DIR, relative to the caller's directory or absolute, or build/.
# Absolute once: every script and program it is handed to sees the same folder.
build_folder() { realpath -m -- "${LAUNCHER_BUILD_DIR:-$here/build}"; }

# A build, a test run, the demo, the benchmark and the fuzzing each hold their folder's lock from
# start to end, so that two runs on one folder take turns: two links of one file at once truncate
# it, and a test run's end would end the Wine processes of another run in the folder's prefix.
# Runs the calling script $2 (with the arguments after it) again under the lock on folder $1; in a
# run that holds that folder already (a script the holding run started), returns at once. The
# script runs without the lock's descriptor, so no process it leaves behind (a Wine server waiting
# for its next client) holds the folder after it.
take_turns_on() {
    local folder=$1 script=$2 name
    shift 2
    [ "${LAUNCHER_HELD_FOLDER:-}" = "$folder" ] && return 0
    mkdir -p "$folder"
    name=${script##*/}
    flock -n "$folder/.run.lock" true || echo "${name%.sh}: waiting for another run on $folder to finish" >&2
    LAUNCHER_HELD_FOLDER=$folder exec flock -o "$folder/.run.lock" bash "$script" "$@"
}

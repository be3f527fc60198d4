#!/usr/bin/env bash
# The demo's report on runs that left parts missing, empty, unreadable or without the keys they
# should hold: it names them in its closing "demo: FAILED: ..." line and exits 1, never with a
# traceback.
#
# usage: DemoReportTest.sh REPORT   (the path of scripts/demo/report.py)
set -uo pipefail

REPORT=$1
# shellcheck source=../scripts/ScriptTest.sh
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/ScriptTest.sh"

# One case: the demo directory as a run left it, and the problem the closing line must name. The
# launcher's exit code as the demo hands it over is $STATUS (0 when unset).
check() {
    local name=$1 expected=$2 status=0 last
    python3 "$REPORT" "${STATUS:-0}" 0 no "$WORK/$name" "$WORK/$name/launcher/1.0.0.0" Company \
        >"$WORK/$name.out" 2>"$WORK/$name.err" || status=$?
    last=$(tail -n1 "$WORK/$name.out")
    [ "$status" -eq 1 ] || fail "$name: exit code $status, expected 1"
    grep -q Traceback "$WORK/$name.err" && fail "$name: traceback: $(cat "$WORK/$name.err")"
    [[ $last == "demo: FAILED: "*"$expected"* ]] || fail "$name: closing line '$last', expected one naming '$expected'"
}

# The data tree holds an empty launcher.log (and nothing else of the run is there).
mkdir -p "$WORK/empty-log/data-root/ZEV/1_2/logs" "$WORK/empty-log/launcher/1.0.0.0"
: >"$WORK/empty-log/data-root/ZEV/1_2/logs/launcher.log"
check empty-log "launcher.log is empty"

# No data tree at all.
mkdir -p "$WORK/no-log/launcher/1.0.0.0"
check no-log "no launcher.log"

# The swap response and the main client's record are there but are no JSON.
mkdir -p "$WORK/bad-json/launcher/1.0.0.0"
printf '{"cut' >"$WORK/bad-json/launcher/1.0.0.0/app.replace.resp.dat"
printf '' >"$WORK/bad-json/zev-record.ok.json"
check bad-json "no swap response"
check bad-json "ZEV.exe was not started"

# Both are JSON objects, but without the keys the report shows.
mkdir -p "$WORK/no-keys/launcher/1.0.0.0"
printf '{}' >"$WORK/no-keys/launcher/1.0.0.0/app.replace.resp.dat"
printf '{}' >"$WORK/no-keys/zev-record.ok.json"
check no-keys "the swap response lacks its result or file lists"
check no-keys "the record of ZEV.exe lacks its command line or working directory"

# The keys are there, but a refused file has no error code and the command line is no text.
mkdir -p "$WORK/other-forms/launcher/1.0.0.0"
printf '{"reportData":{"result":0},"need_replace_file_list":[{"name":"core.dll"}],"failed_replace_file_list":[{"name":"core.dll"}]}' \
    >"$WORK/other-forms/launcher/1.0.0.0/app.replace.resp.dat"
printf '{"command_line":5,"working_directory":"C:/"}' >"$WORK/other-forms/zev-record.ok.json"
check other-forms "the swap response lacks its result or file lists"
check other-forms "the record of ZEV.exe lacks its command line or working directory"

# The registry's printout cannot be read (a directory stands in its place).
mkdir -p "$WORK/unreadable/launcher/1.0.0.0" "$WORK/unreadable/registry.txt"
check unreadable "registry key Software\\<company>\\ZEV\\7_2 missing"

# What nothing in the report foresees, here an exit code that is no number, still ends in the verdict.
mkdir -p "$WORK/unforeseen/launcher/1.0.0.0"
STATUS=x check unforeseen "the report stopped: ValueError"

finish "the report names every missing, empty, unreadable or malformed part in its closing line"

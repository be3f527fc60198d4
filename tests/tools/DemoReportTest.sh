#!/usr/bin/env bash
# The demo's report on runs that left parts missing or empty: it names them in its closing
# "demo: FAILED: ..." line and exits 1, never with a traceback.
#
# usage: DemoReportTest.sh REPORT   (the path of scripts/demo/report.py)
set -uo pipefail

REPORT=$1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
FAILURES=0
fail() { echo "FAIL: $*" >&2; FAILURES=$((FAILURES + 1)); }

# One case: the demo directory as a run left it, and the problem the closing line must name.
check() {
    local name=$1 expected=$2 status=0 last
    python3 "$REPORT" 0 0 no "$WORK/$name" "$WORK/$name/launcher/1.0.0.0" Company \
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

[ "$FAILURES" -eq 0 ] || exit 1
echo "the report names every missing or empty part in its closing line"

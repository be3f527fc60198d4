#!/usr/bin/env bash
# The main job: builds launcher.exe, stages a complete demo installation in the build directory
# (app.conf.dat sealed from scripts/demo/app-config.json, config.ini, the recording telemetry.dll
# and ZEV.exe stand-ins, a component-swap request), starts launcher.exe under Wine as a link would,
# and shows what a user or operator would look at: exit code, launcher.log, the data tree, the
# registry key, config.ini before and after, the telemetry calls, the swap and the started child.
# Then one failure road: a tampered app.conf.dat. Removes the data tree and registry key it made.
# Exits non-zero when the launcher did not do its job (scripts/demo/report.py shows and checks).
# Every road ends with "demo: OK: ..." or "demo: FAILED: ..." as its last line.
set -Eeuo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
failed() { echo "demo: FAILED: $*"; exit 1; }
# A step that fails where nothing below expects it, in a function too (-E), still ends in the verdict.
trap 'failed "line $LINENO of scripts/demo.sh: $BASH_COMMAND"' ERR
# shellcheck source=build-folder.sh
source "$here/scripts/build-folder.sh"
take_turns_on "$(build_folder)" "${BASH_SOURCE[0]}"
build=$(bash "$here/scripts/build.sh" | tail -n1) || failed "the build (scripts/build.sh)"
prefix=$build/wineprefix
run() { "$here/cmake/wine-run.sh" "$prefix" "$@"; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
company=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["App"]["Company"])' \
    "$here/scripts/demo/app-config.json")
demo=$build/demo
launcher_dir=$demo/launcher
app_dir=$launcher_dir/$version
bash "$here/scripts/stage-demo.sh" "$build" "$demo" || failed "staging the demo installation in $demo (scripts/stage-demo.sh)"
cp "$launcher_dir/config.ini" "$demo/config.ini.before"

# Empty before Wine made the prefix's user folders.
roaming_root() { ls -d "$prefix"/drive_c/users/*/AppData/Roaming 2>/dev/null | head -n1 || true; }
cleanup_user_data() {
    local roaming
    roaming=$(roaming_root)
    [ -n "$roaming" ] && rm -rf "${roaming:?}/$company"
    run reg delete "HKCU\\Software\\$company" /f </dev/null >/dev/null 2>&1 || true
}
# Starts the launcher like a link does and waits for the stand-in's record.
start_launcher() {
    local status=0
    rm -f "$app_dir/zev-record.json"
    run "$launcher_dir/launcher.exe" "$@" </dev/null >"$demo/wine.log" 2>&1 || status=$?
    for _ in $(seq 100); do
        [ -f "$app_dir/zev-record.json" ] && break
        sleep 0.1
    done
    return $status
}

cleanup_user_data
# What a link hands over: the link's address as the value of --url (launch type "link").
args=('--url=zev://launch?game=zev&title=Night%20Run')
echo "demo: starting $launcher_dir/launcher.exe under Wine with:"
printf '  %s\n' "${args[@]}"
status=0
start_launcher "${args[@]}" || status=$?
run reg query "HKCU\\Software\\$company" /s </dev/null >"$demo/registry.txt" 2>&1 || true
roaming=$(roaming_root)
cp -r "$roaming/$company" "$demo/data-root" 2>/dev/null || true
cp "$app_dir/zev-record.json" "$demo/zev-record.ok.json" 2>/dev/null || true

# The failure road: one changed byte of the ciphertext.
cleanup_user_data
python3 - "$app_dir/app.conf.dat" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[300] ^= 0x20
open(sys.argv[1], "wb").write(bytes(data))
PY
tampered_status=0
start_launcher '--url=zev://launch?game=zev' || tampered_status=$?
tampered_tree=no
[ -d "$roaming/$company" ] && tampered_tree=yes
cleanup_user_data

# The report ends with the verdict itself.
python3 "$here/scripts/demo/report.py" "$status" "$tampered_status" "$tampered_tree" "$demo" "$app_dir" "$company" || exit

#!/usr/bin/env bash
# The main job: builds launcher.exe, stages a complete demo installation in the build directory
# (app.conf.dat sealed from scripts/demo/app-config.json, config.ini, the recording telemetry.dll
# and ZEV.exe stand-ins, a component-swap request), starts launcher.exe under Wine as a link would,
# and shows what a user or operator would look at: exit code, launcher.log, the data tree, the
# registry key, config.ini before and after, the telemetry calls, the swap and the started child.
# Then one failure road: a tampered app.conf.dat. Removes the data tree and registry key it made.
# Exits non-zero when the launcher did not do its job.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(bash "$here/scripts/build.sh" | tail -n1)
prefix=$build/wineprefix
run() { "$here/cmake/wine-run.sh" "$prefix" "$@"; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
launcher_exe=$build/src/launcher/launcher.exe
zev_exe=$build/tests/programs/zev/ZEV.exe
telemetry_dll=$build/tests/programs/telemetry/telemetry_standin.dll
appconf_exe=$build/tools/appconf/appconf.exe
for f in "$zev_exe" "$telemetry_dll"; do
    [ -f "$f" ] || { echo "demo: $f is missing (the build needs LAUNCHER_BUILD_TESTS=ON)" >&2; exit 1; }
done
company=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["App"]["Company"])' \
    "$here/scripts/demo/app-config.json")

# launcher/                       launcher.exe, config.ini
# launcher/<version>/             app.conf.dat, telemetry.dll, ZEV.exe, core.dll (old), app.replace.req.dat
# launcher/<version>/temp/        the replacements the main client downloaded earlier
demo=$build/demo
rm -rf "$demo"
launcher_dir=$demo/launcher
app_dir=$launcher_dir/$version
mkdir -p "$app_dir/temp/plugins"
cp "$launcher_exe" "$launcher_dir/"
cp "$zev_exe" "$app_dir/"
cp "$telemetry_dll" "$app_dir/telemetry.dll"
run "$appconf_exe" seal "Z:$here/scripts/demo/app-config.json" "Z:$app_dir/app.conf.dat" \
    --private-key "Z:$here/keys/development/app-config-private.pem" </dev/null >"$demo/appconf.log" 2>&1 \
    || { cat "$demo/appconf.log" >&2; echo "demo: cannot seal the configuration" >&2; exit 1; }
# The user's config.ini names another channel and leaves cps empty: the channel wins, the rest is
# filled in from the configuration.
printf '; written by the demo\r\n[ZEV]\r\nchannel=7\r\ncps=\r\n' >"$launcher_dir/config.ini"
cp "$launcher_dir/config.ini" "$demo/config.ini.before"
printf 'old core' >"$app_dir/core.dll"
printf 'new core' >"$app_dir/temp/core.dll"
printf 'new render' >"$app_dir/temp/plugins/render.dll"
# The third name reaches outside the installation: the launcher must refuse it.
printf 'must stay' >"$demo/outside.dll"
printf 'attacker' >"$launcher_dir/outside.dll"
cat >"$app_dir/app.replace.req.dat" <<'REQ'
{"id":"demo-1","gameBiz":"zev_global","file_list":[],"need_replace_file_list":[
 {"name":"core.dll","md5":"0b7c"},{"name":"plugins\\render.dll"},{"name":"..\\..\\outside.dll"}]}
REQ

roaming_root() { ls -d "$prefix"/drive_c/users/*/AppData/Roaming 2>/dev/null | head -n1; }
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
args=('url=zev://launch?game=zev&title="Night Run"' 'data=two words' '--from-link')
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
start_launcher 'url=zev://launch?game=zev' || tampered_status=$?
tampered_tree=no
[ -d "$roaming/$company" ] && tampered_tree=yes
cleanup_user_data

python3 - "$status" "$tampered_status" "$tampered_tree" "$demo" "$app_dir" "$company" <<'PY'
import json, os, sys

status, tampered_status, tampered_tree = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
demo, app, company = sys.argv[4], sys.argv[5], sys.argv[6]
problems = []

def read(path, encoding="utf-8"):
    with open(path, "rb") as f:
        return f.read().decode(encoding, errors="replace")

def section(title):
    print(f"\n== {title}")

section("exit code")
print(f"launcher.exe exit code: {status} (0: main client started)")
if status != 0:
    problems.append(f"exit code {status}")

data_root = os.path.join(demo, "data-root")
section(f"data tree under the roaming folder: {company}\\...")
if os.path.isdir(data_root):
    for d, dirs, files in sorted(os.walk(data_root)):
        rel = os.path.relpath(d, data_root)
        print(f"  {company}\\{rel.replace('/', chr(92))}" if rel != "." else f"  {company}")
        dirs.sort()
else:
    problems.append("no data tree")
    print("  missing")

log = None
for d, _, files in os.walk(data_root):
    if "launcher.log" in files:
        log = os.path.join(d, "launcher.log")
section("launcher.log (head and tail)")
if log:
    lines = read(log).split("\r\n")
    lines = [l for l in lines if l]
    for line in lines[:30]:
        print("  " + line)
    print("  ...")
    for line in lines[-4:]:
        print("  " + line)
    if not any(l.endswith("********************* Application Started *********************") for l in lines):
        problems.append("no start banner in launcher.log")
    if not lines[-1].endswith("********************* Log End *********************"):
        problems.append("launcher.log does not end with the end banner")
    if sum(1 for l in lines if "]AppConfig." in l) != 21:
        problems.append("launcher.log does not hold the 21 configuration lines")
else:
    problems.append("no launcher.log")
    print("  missing")

section(f"registry: HKCU\\Software\\{company}")
registry = read(os.path.join(demo, "registry.txt"), "utf-16" if read(os.path.join(demo, "registry.txt"), "latin-1").startswith("\xff\xfe") else "utf-8")
print("\n".join("  " + l for l in registry.replace("\r", "").split("\n") if l.strip()))
if "REG_" not in registry:
    print("  (the key chain holds no values: the start-up program reads uapc, Source, InstallPath, ... and writes none)")
if f"Software\\{company}\\ZEV\\7_2" not in registry:
    problems.append("registry key Software\\<company>\\ZEV\\7_2 missing")

section("config.ini before -> after")
print("  before: " + json.dumps(read(os.path.join(demo, "config.ini.before"))))
after = read(os.path.join(os.path.dirname(app), "config.ini"))
print("  after:  " + json.dumps(after))
if "channel=7" not in after or "cps=demo-cps" not in after:
    problems.append("config.ini not reconciled")

section("telemetry.dll calls, in order")
record = os.path.join(app, "telemetry-record.txt")
calls = [l.split("\t") for l in read(record).split("\n") if l] if os.path.exists(record) else []
for call in calls:
    if call[0] == "(unloaded)":
        print("  (library unloaded at exit; no service stopped)")
        continue
    print("  " + call[0] + "(" + ", ".join(json.dumps(a) if not a.lstrip("-").isdigit() and a not in ("true", "false") else a for a in call[1:]) + ")")
names = [c[0] for c in calls]
expected = ["Telemetry_InitEnv", "Telemetry_SetConfig", "Telemetry_StartLogUploadService", "Telemetry_StartKibanaService"]
if names[:4] != expected:
    problems.append(f"telemetry calls {names[:4]}, expected {expected}")

section("component swap: app.replace.resp.dat")
response_path = os.path.join(app, "app.replace.resp.dat")
if os.path.exists(response_path):
    response = json.loads(read(response_path))
    print(f"  result {response['reportData']['result']}, moved: "
          + ", ".join(f["name"] for f in response["need_replace_file_list"]
                      if f["name"] not in [x["name"] for x in response["failed_replace_file_list"]]))
    for failed in response["failed_replace_file_list"]:
        print(f"  refused: {failed['name']}  (error {failed['fail_err_code']})")
    if read(os.path.join(app, "core.dll")) != "new core" or read(os.path.join(demo, "outside.dll")) != "must stay":
        problems.append("swap did not move exactly the files inside the installation")
else:
    problems.append("no swap response")
    print("  missing")

section("ZEV.exe (the recording stand-in of the main client) received")
ok_record = os.path.join(demo, "zev-record.ok.json")
if os.path.exists(ok_record):
    child = json.loads(read(ok_record))
    print(f"  command line:      {child['command_line']}")
    print(f"  working directory: {child['working_directory']}")
else:
    problems.append("ZEV.exe was not started")

section("failure road: app.conf.dat with one changed byte")
started = os.path.exists(os.path.join(app, "zev-record.json"))
print(f"  exit code {tampered_status}; ZEV.exe started: {'yes' if started else 'no'}; "
      f"data tree or log written: {tampered_tree}")
if tampered_status != 0 or not started or tampered_tree != "no":
    problems.append("the tampered configuration did not give exit 0, a started client and no log")

if problems:
    print("\ndemo: FAILED: " + "; ".join(problems))
    sys.exit(1)
print("\ndemo: OK: configuration, config.ini, data tree, registry, log and telemetry set up; "
      "components swapped; main client started; a tampered configuration still starts the client without a log")
PY

#!/usr/bin/env bash
# The main job: builds launcher.exe, stages a demo installation in the build directory, starts
# launcher.exe under Wine as a link would (with url= and data= parameters), and shows what
# happened: its exit code, what the main client (the recording ZEV.exe stand-in) received, the
# component-swap response and the files moved. Exits non-zero when the launcher did not do its job.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(bash "$here/scripts/build.sh" | tail -n1)

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
demo=$build/demo
launcher_dir=$demo/launcher
app_dir=$launcher_dir/$version
bash "$here/scripts/stage-demo.sh" "$build" "$demo"

args=('url=zev://launch?game=zev&title="Night Run"' 'data=two words' '--from-link')
echo "demo: starting $launcher_dir/launcher.exe under Wine with:"
printf '  %s\n' "${args[@]}"
status=0
"$here/cmake/wine-run.sh" "$build/wineprefix" "$launcher_dir/launcher.exe" "${args[@]}" \
    </dev/null >"$demo/wine.log" 2>&1 || status=$?

# The launcher does not wait for the main client; give the child a moment to write its record.
record=$app_dir/zev-record.json
for _ in $(seq 50); do
    [ -f "$record" ] && break
    sleep 0.1
done

python3 - "$status" "$demo" "$app_dir" <<'PY'
import json, os, sys

status, demo, app = int(sys.argv[1]), sys.argv[2], sys.argv[3]
problems = []

def read(path):
    with open(path, "rb") as f:
        return f.read().decode("utf-8")

print(f"\nlauncher.exe exit code: {status} (0: main client started)")
if status != 0:
    problems.append(f"exit code {status}")

record_path = os.path.join(app, "zev-record.json")
print("\nZEV.exe (the recording stand-in of the main client) received:")
if os.path.exists(record_path):
    record = json.loads(read(record_path))
    print(f"  command line:      {record['command_line']}")
    print(f"  working directory: {record['working_directory']}")
    for name in ("QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH"):
        value = record[name]
        print(f"  {name}: " + ("not set" if value is None else f"set to {json.dumps(value)}"))
        if value != "":
            problems.append(f"{name} is not set to empty text")
    if not record["command_line"].startswith('"') or "ZEV.exe\" " not in record["command_line"]:
        problems.append("the child's command line does not start with its quoted path")
    if not record["working_directory"].endswith("\\launcher"):
        problems.append("the child's working directory is not the launcher directory")
else:
    print("  nothing: ZEV.exe was not started")
    problems.append("ZEV.exe was not started")

response_path = os.path.join(app, "app.replace.resp.dat")
print("\nswap response app.replace.resp.dat:")
if os.path.exists(response_path):
    text = read(response_path)
    print("  " + text)
    response = json.loads(text)
    report = response["reportData"]
    print(f"  result {report['result']}, failCode {json.dumps(report['failCode'])}, "
          f"{int(report['end_ts_ms']) - int(report['begin_ts_ms'])} ms")
    for failed in response["failed_replace_file_list"]:
        print(f"  not moved: {failed['name']}  (error {failed['fail_err_code']}{failed['fail_msg'].rstrip()})")
    if [f["name"] for f in response["failed_replace_file_list"]] != ["..\\..\\outside.dll"]:
        problems.append("the response does not list exactly the refused name as failed")
else:
    print("  missing")
    problems.append("no swap response")

print("\nfiles:")
checks = [
    ("core.dll", os.path.join(app, "core.dll"), "new core"),
    ("plugins\\render.dll", os.path.join(app, "plugins", "render.dll"), "new render"),
    ("..\\..\\outside.dll (outside the installation)", os.path.join(demo, "outside.dll"), "must stay"),
]
for label, path, expected in checks:
    content = read(path) if os.path.exists(path) else None
    print(f"  {label}: {json.dumps(content)}")
    if content != expected:
        problems.append(f"{label} holds {content!r}, expected {expected!r}")
left = sorted(os.path.relpath(os.path.join(d, f), os.path.join(app, "temp"))
              for d, _, files in os.walk(os.path.join(app, "temp")) for f in files)
print(f"  left in temp: {', '.join(left) or 'nothing'}")
request_gone = not os.path.exists(os.path.join(app, "app.replace.req.dat"))
print(f"  request app.replace.req.dat: {'deleted' if request_gone else 'still there'}")
if not request_gone:
    problems.append("the swap request was not deleted")

if problems:
    print("\ndemo: FAILED: " + "; ".join(problems))
    sys.exit(1)
print("\ndemo: OK: the launcher swapped the components, refused the name outside its directory, "
      "and started the main client with its own arguments")
PY

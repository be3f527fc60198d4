# What the demo shows and checks, from the files one demo run left behind:
#   report.py STATUS TAMPERED_STATUS TAMPERED_TREE DEMO_DIR APP_DIR COMPANY
# Prints each part and ends with "demo: OK: ..." or "demo: FAILED: ..." (exit 1); a part that is
# missing, empty, unreadable or without the keys it should hold is a failure named in that line,
# never a traceback.
import json, os, sys

def stop_with_verdict(kind, error, trace):
    """A form of the run's files nothing below foresaw still ends in the verdict line (exit 1)."""
    print(f"\ndemo: FAILED: the report stopped: {kind.__name__}: {error}")

sys.excepthook = stop_with_verdict

status, tampered_status, tampered_tree = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
demo, app, company = sys.argv[4], sys.argv[5], sys.argv[6]
problems = []

def read(path, encoding="utf-8"):
    """The file's text; empty when it is missing or cannot be read."""
    try:
        with open(path, "rb") as f:
            return f.read().decode(encoding, errors="replace")
    except OSError:
        return ""

def read_json(path):
    """The file's JSON value; None when it is missing or no JSON."""
    try:
        return json.loads(read(path))
    except ValueError:
        return None

def member(value, *keys):
    """value[keys[0]][keys[1]]...; None where a level is missing or not an object."""
    for key in keys:
        if not isinstance(value, dict) or key not in value:
            return None
        value = value[key]
    return value

def file_entries(entries, *keys):
    """A file list whose entries are objects holding these keys; None when it has another form."""
    if not isinstance(entries, list) or not all(isinstance(e, dict) and all(k in e for k in keys) for e in entries):
        return None
    return entries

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
lines = [l for l in read(log).split("\r\n") if l] if log else []
if lines:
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
    # Lines the system writes on every such run, by design: a passing demo shows them.
    if any("Failed to read registry value:InstallPath, error:2" in l for l in lines):
        print("  (expected: the error line for InstallPath: the demo installation has no such registry value,"
              " which an installer writes; 2 is \"not found\")")
    if any(l.endswith(("Invalid mutex handle", "Invalid event handle")) for l in lines):
        print("  (expected: the \"Invalid mutex handle\" and \"Invalid event handle\" warnings at the end: every run"
              " releases its single-instance guard, which the start-up program never creates)")
else:
    problems.append("launcher.log is empty" if log else "no launcher.log")
    print("  empty" if log else "  missing")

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
response = read_json(os.path.join(app, "app.replace.resp.dat"))
result = member(response, "reportData", "result")
need = file_entries(member(response, "need_replace_file_list"), "name")
failed = file_entries(member(response, "failed_replace_file_list"), "name", "fail_err_code")
if not isinstance(response, dict):
    problems.append("no swap response")
    print("  missing or unreadable")
elif result is None or need is None or failed is None:
    problems.append("the swap response lacks its result or file lists")
    print("  without its result or file lists: " + json.dumps(response)[:200])
else:
    refused = [f["name"] for f in failed]
    print(f"  result {result}, moved: " + ", ".join(f["name"] for f in need if f["name"] not in refused))
    for f in failed:
        print(f"  refused: {f['name']}  (error {f['fail_err_code']})")
    if result == 1 and refused:
        print("  (result 1: not every file was moved; the request names a file outside the installation,"
              " which is refused, as it must be)")
    if read(os.path.join(app, "core.dll")) != "new core" or read(os.path.join(demo, "outside.dll")) != "must stay":
        problems.append("swap did not move exactly the files inside the installation")

section("ZEV.exe (the recording stand-in of the main client) received")
child = read_json(os.path.join(demo, "zev-record.ok.json"))
command_line, directory = member(child, "command_line"), member(child, "working_directory")
if not isinstance(child, dict):
    problems.append("ZEV.exe was not started")
elif not isinstance(command_line, str) or not isinstance(directory, str):
    problems.append("the record of ZEV.exe lacks its command line or working directory")
    print("  without its command line or working directory: " + json.dumps(child)[:200])
else:
    print(f"  command line:      {command_line}")
    print(f"  working directory: {directory}")
    if "--url=zev://" not in command_line:
        problems.append("ZEV.exe did not receive the link's --url argument")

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

#!/usr/bin/env python3
"""Start-up figures under Wine: launcher.exe on the demo installation against the reference program,
run in turn (A B A B ...) in one Wine prefix. The figure a user waits for is the time from the
start of the program to the start of the main client it launches: the recording ZEV.exe notes the
real-time clock as its first act, this script notes the same clock just before it starts the
program. The whole process's wall time and its largest resident size come from the same runs.

Two settings: the every-day start, on an installation, config.ini, data tree and registry area an
earlier run has made, as almost every start a user makes finds them; and the first start, on a
fresh installation copy without the data tree and the registry area. Then, in the every-day
setting, the start-up phases timed inside single runs and (with --breakdown-runs) the time the
phases add step by step. These machines are noisy: only figures taken side by side hold, so the
results are the medians of each program and the median of the pair-by-pair ratios.

usage: startup_ab.py BUILD_DIR [--pairs N] [--first-start-pairs N] [--phase-runs N]
       [--breakdown-runs N] [--check-options]; prints one JSON object.
"""
import argparse
import json
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import time
from dataclasses import dataclass

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
LAUNCHER, REFERENCE, PHASES = "launcher.exe", "launcher_startup_reference.exe", "launcher_startup_phases.exe"
# As a link starts the launcher; the same arguments as the demo's.
LINK_ARGS = ["--url=zev://launch?game=zev&title=Night%20Run"]
CHILD_WAIT_S = 30
LINK_FROM_BYTES = 64 * 1024
# After the child has recorded itself: time for it, and for the Wine services it woke, to go idle.
SETTLE_S = 0.2
# FILETIME counts 100-ns units from 1601, the real-time clock nanoseconds from 1970.
FILETIME_1970 = 116444736000000000
DEMO_CONFIG = os.path.join(ROOT, "scripts", "demo", "app-config.json")
# The steps of the breakdown, each adding phases of launcher_startup_phases.exe (by name) to the
# steps before it. The first keeps only what every run needs: the command line, the own version,
# the environment, the device snapshot, the launch and the teardown.
BREAKDOWN_STEPS = [
    ("floor (added: over the reference): own version, device snapshot, launch", []),
    ("+ configuration (app.conf.dat)", ["configuration (app.conf.dat)"]),
    ("+ config.ini, data tree, registry area", ["config.ini", "data tree", "registry area"]),
    ("+ file log", ["log set-up"]),
    ("+ guard, telemetry, telemetry services",
     ["schema, printout, registry values, guard", "telemetry (telemetry.dll, environment, configuration)",
      "telemetry services"]),
    ("+ swap: the whole start-up", ["swap"]),
]


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Installation:
    """A pristine staged installation and a working copy of it."""

    def __init__(self, build, work):
        self.template = os.path.join(work, "template")
        self.copy = os.path.join(work, "run")
        subprocess.run(["bash", os.path.join(ROOT, "scripts", "stage-demo.sh"), build, self.template], check=True)
        launcher_dir = os.path.join(self.template, "launcher")
        for program in (REFERENCE, PHASES):
            shutil.copy2(os.path.join(build, "bench", program), launcher_dir)
        self.version = next(d for d in os.listdir(launcher_dir) if re.fullmatch(r"\d+(\.\d+){3}", d))

    def fresh(self):
        """A new working copy: the swap request, the replacement files and the demo's config.ini."""
        # The programs are linked, not copied: copying some 16 MB before every run kept the disk
        # busy with write-back, which stalled every run that syncs a file. The launcher writes only
        # into small data files (config.ini, the swap's records), which are copied; large files it
        # at most replaces by rename, so the template stays pristine.
        shutil.rmtree(self.copy, ignore_errors=True)
        for directory, _, files in os.walk(self.template):
            target = os.path.join(self.copy, os.path.relpath(directory, self.template))
            os.makedirs(target)
            for name in files:
                source = os.path.join(directory, name)
                if os.path.getsize(source) >= LINK_FROM_BYTES:
                    os.link(source, os.path.join(target, name))
                else:
                    shutil.copy2(source, os.path.join(target, name))

    def program(self, name):
        return os.path.join(self.copy, "launcher", name)

    def child_record(self):
        return os.path.join(self.copy, "launcher", self.version, "zev-record.json")


@dataclass
class Run:
    started_after_ms: float  # from just before the start to the main client's first act
    wall_ms: float           # from just before the start to the end of the Wine process
    peak_kib: int            # largest resident size of the Wine process


class Wine:
    def __init__(self, build):
        self.prefix = os.path.join(build, "wineprefix")
        # Creates the prefix when needed and keeps one server running between the runs.
        subprocess.run([os.path.join(ROOT, "cmake", "wine-run.sh"), self.prefix, "cmd.exe", "/c", "exit", "0"],
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
        for name in ("DISPLAY", "WAYLAND_DISPLAY"):
            self.env.pop(name, None)

    @staticmethod
    def command(*args):
        # Without address randomisation, as cmake/wine-run.sh runs every program of the build.
        return ["setarch", platform.machine(), "-R", "wine", *args]

    def remove_user_data(self):
        """The data tree and the registry key the demo configuration makes, as the demo removes them."""
        with open(DEMO_CONFIG, encoding="utf-8") as f:
            company = json.load(f)["App"]["Company"]
        users = os.path.join(self.prefix, "drive_c", "users")
        for user in os.listdir(users) if os.path.isdir(users) else []:
            shutil.rmtree(os.path.join(users, user, "AppData", "Roaming", company), ignore_errors=True)
        subprocess.run(self.command("reg", "delete", f"HKCU\\Software\\{company}", "/f"), env=self.env,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def run(self, program, args, extra_env=None):
        """One run to the end of the Wine process: the real-time clock in ns just before the start,
        the wall time in seconds, the exit code and the largest resident size in KiB."""
        env = dict(self.env, **(extra_env or {}))
        command = self.command(program, *args)
        before_ns = time.time_ns()
        start = time.perf_counter()
        process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(process.pid, 0)
        elapsed = time.perf_counter() - start
        process.returncode = os.waitstatus_to_exitcode(status)
        return before_ns, elapsed, process.returncode, usage.ru_maxrss


class Setting:
    """What the installation and the user's data look like before each run."""

    def __init__(self, wine, installation, first_start):
        self.wine = wine
        self.installation = installation
        self.first_start = first_start
        if not first_start:
            # An earlier start made config.ini, the data tree and the registry area and consumed
            # the swap request; that run is not timed.
            self.wine.remove_user_data()
            self.installation.fresh()
            self.start(LAUNCHER)

    def prepare(self):
        if self.first_start:
            self.wine.remove_user_data()
            self.installation.fresh()
        elif os.path.exists(self.installation.child_record()):
            os.remove(self.installation.child_record())
        # What this script wrote is not the run's to write: left dirty, it would be written back
        # inside the run's first sync of a file (the journal commit of config.ini's save carries
        # it), which cost the launcher some 15 ms a run here.
        os.sync()

    def start(self, name, extra_env=None):
        """Runs a program of the installation as a link starts it and waits for the main client."""
        self.prepare()
        before_ns, elapsed, code, peak_kib = self.wine.run(self.installation.program(name), LINK_ARGS, extra_env)
        if code != 0:
            raise SystemExit(f"startup_ab: {name} ended with {code}")
        record = wait_for_child(self.installation)
        if record is None:
            raise SystemExit(f"startup_ab: {name} did not start ZEV.exe")
        client_ns = (record["started_filetime"] - FILETIME_1970) * 100
        return Run((client_ns - before_ns) / 1e6, 1000 * elapsed, peak_kib)


def wait_for_child(installation):
    """The launched ZEV.exe records itself and exits; the next run starts after it. Its record, or
    None when it never comes."""
    deadline = time.monotonic() + CHILD_WAIT_S
    while not os.path.exists(installation.child_record()):
        if time.monotonic() > deadline:
            return None
        time.sleep(0.01)
    time.sleep(SETTLE_S)
    with open(installation.child_record(), encoding="utf-8") as f:
        return json.load(f)


def compare(launcher, reference, digits):
    return {"launcher_median": statistics.median(launcher), "reference_median": statistics.median(reference),
            "median_pair_ratio": statistics.median(a / b for a, b in zip(launcher, reference)),
            "launcher": [round(value, digits) for value in launcher],
            "reference": [round(value, digits) for value in reference]}


def pairs(setting, count):
    """The launcher and the reference in turn; the order inside a pair alternates, so neither
    program always follows the other."""
    # One run of each first, untimed: the first runs pay for filling caches.
    for name in (LAUNCHER, REFERENCE):
        setting.start(name)
    runs = {LAUNCHER: [], REFERENCE: []}
    for pair in range(count):
        for name in (LAUNCHER, REFERENCE) if pair % 2 == 0 else (REFERENCE, LAUNCHER):
            runs[name].append(setting.start(name))
    figure = lambda name, field: [getattr(run, field) for run in runs[name]]
    return {"pairs": count, **{field: compare(figure(LAUNCHER, field), figure(REFERENCE, field), digits)
                               for field, digits in (("started_after_ms", 2), ("wall_ms", 2), ("peak_kib", 0))}}


def imported_libraries(program):
    dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", program], capture_output=True, text=True,
                          check=True).stdout
    return sorted({name.lower() for name in re.findall(r"DLL Name: (\S+)", dump)})


def phase_medians(runs):
    """Median time of each phase, in the order of the first run, with the time before the entry."""
    names = [phase["name"] for phase in runs[0]["phases"]]
    medians = [{"name": "process start to entry point",
                "median_ms": statistics.median(run["before_entry_ms"] for run in runs)}]
    for i, name in enumerate(names):
        medians.append({"name": name, "median_ms": statistics.median(run["phases"][i]["ms"] for run in runs)})
    return medians


def phases(setting, runs, work):
    phase_file = os.path.join(work, "phases.json")
    phase_runs = {LAUNCHER: [], REFERENCE: []}
    for _ in range(runs):
        for name, program in ((LAUNCHER, PHASES), (REFERENCE, REFERENCE)):
            if os.path.exists(phase_file):
                os.remove(phase_file)
            setting.start(program, {"LAUNCHER_BENCH_PHASES": windows_path(phase_file)})
            with open(phase_file, encoding="utf-8") as f:
                phase_runs[name].append(json.load(f))
    return phase_runs


def breakdown(setting, runs, phase_names):
    """The time to the main client's start with the phases program at each step, and with the
    reference, all taken in turn. A step's increment is the median of its run-by-run differences to
    the step before (the floor's: to the reference), so it holds what the added phases cost, their
    effect on later phases too."""
    optional = [name for _, names in BREAKDOWN_STEPS for name in names]
    # A name the program does not have would leave nothing out and every step would time the same.
    unknown = sorted(set(optional) - set(phase_names))
    if unknown:
        raise SystemExit("startup_ab: the phases program has no phase " + ", ".join(unknown))
    programs, added = [], []
    for _, names in BREAKDOWN_STEPS:
        added += names
        left_out = [name for name in optional if name not in added]
        programs.append((PHASES, {"LAUNCHER_BENCH_SKIP": "|" + "|".join(left_out) + "|"} if left_out else {}))
    programs.append((REFERENCE, {}))
    times = [[] for _ in programs]
    for run in range(runs):
        order = range(len(programs)) if run % 2 == 0 else reversed(range(len(programs)))
        for i in order:
            times[i].append(setting.start(*programs[i]).started_after_ms)
    steps = []
    for i, (title, _) in enumerate(BREAKDOWN_STEPS):
        before = times[i - 1] if i else times[-1]
        steps.append({"step": title, "median_ms": statistics.median(times[i]),
                      "increment_ms": statistics.median(a - b for a, b in zip(times[i], before))})
    return {"runs": runs, "steps": steps, "reference_median_ms": statistics.median(times[-1])}


def count(least):
    """An argparse type: a whole number of at least `least`."""
    def parse(text):
        try:
            value = int(text)
        except ValueError:
            value = None
        if value is None or value < least:
            raise argparse.ArgumentTypeError(f"a whole number of at least {least}, not {text!r}")
        return value
    return parse


def parse_options(argv):
    """The options; every setting gives at least one run to take a median of."""
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--pairs", type=count(1), default=40)
    parser.add_argument("--first-start-pairs", type=count(1),
                        help="default: half the pairs, rounded up")
    parser.add_argument("--phase-runs", type=count(1), default=15)
    parser.add_argument("--breakdown-runs", type=count(0), default=0)
    parser.add_argument("--check-options", action="store_true",
                        help="check the options and run nothing, so a bad setting stops a run before it starts")
    options = parser.parse_args(argv)
    if options.first_start_pairs is None:
        options.first_start_pairs = (options.pairs + 1) // 2
    return options


def main():
    options = parse_options(sys.argv[1:])
    if options.check_options:
        return
    build = os.path.abspath(options.build)

    work = os.path.join(build, "bench-startup")
    installation = Installation(build, work)
    wine = Wine(build)
    every_day = Setting(wine, installation, first_start=False)
    result = {"every_day": pairs(every_day, options.pairs)}
    phase_runs = phases(every_day, options.phase_runs, work)
    if options.breakdown_runs:
        phase_names = [phase["name"] for phase in phase_runs[LAUNCHER][0]["phases"]]
        result["breakdown"] = breakdown(every_day, options.breakdown_runs, phase_names)
    result["first_start"] = pairs(Setting(wine, installation, first_start=True), options.first_start_pairs)
    wine.remove_user_data()

    result.update({
        "imports": {"launcher": imported_libraries(installation.program(LAUNCHER)),
                    "reference": imported_libraries(installation.program(REFERENCE))},
        "phase_runs": options.phase_runs,
        "phases": {"launcher": phase_medians(phase_runs[LAUNCHER]),
                   "reference": phase_medians(phase_runs[REFERENCE])},
    })
    json.dump(result, sys.stdout)
    print()


if __name__ == "__main__":
    main()

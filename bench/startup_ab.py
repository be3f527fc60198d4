#!/usr/bin/env python3
"""Whole-process start-up figures under Wine: launcher.exe on the demo installation against the
reference program, run in turn (A B A B ...) in one Wine prefix, then the start-up phases timed
inside single runs, then (with --breakdown-runs) the wall time the start-up's phases add step by
step. These machines are noisy: only figures taken side by side hold, so the result is the median
of each program's wall times and the median of the pair-by-pair ratios.

usage: startup_ab.py BUILD_DIR [--pairs N] [--phase-runs N] [--breakdown-runs N]; prints one JSON
object.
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

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
# As a link starts the launcher; the same arguments as the demo's.
LINK_ARGS = ["--url=zev://launch?game=zev&title=Night%20Run"]
CHILD_WAIT_S = 30
LINK_FROM_BYTES = 64 * 1024
# After the child has recorded itself: time for it, and for the Wine services it woke, to go idle.
SETTLE_S = 0.2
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
    """A pristine staged installation and a working copy made afresh before every run, so every
    run finds the swap request, the replacement files and no record of an earlier child."""

    def __init__(self, build, work):
        self.template = os.path.join(work, "template")
        self.copy = os.path.join(work, "run")
        subprocess.run(["bash", os.path.join(ROOT, "scripts", "stage-demo.sh"), build, self.template], check=True)
        launcher_dir = os.path.join(self.template, "launcher")
        for program in ("launcher_startup_reference.exe", "launcher_startup_phases.exe"):
            shutil.copy2(os.path.join(build, "bench", program), launcher_dir)
        self.version = next(d for d in os.listdir(launcher_dir) if re.fullmatch(r"\d+(\.\d+){3}", d))

    def fresh(self):
        # The programs are linked, not copied: copying some 16 MB before every run kept the disk
        # busy with write-back, which stalled every run that syncs a file. The launcher replaces
        # files by rename and never writes into one in place, so the template stays pristine; the
        # small data files are copied all the same.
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
        # The copies are this script's writes, not the run's: left dirty, they would be written
        # back inside the run's first sync of a file (the journal commit of config.ini's save
        # carries them), which cost the launcher some 15 ms a run here.
        os.sync()

    def program(self, name):
        return os.path.join(self.copy, "launcher", name)

    def child_record(self):
        return os.path.join(self.copy, "launcher", self.version, "zev-record.json")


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
        """Wall time of one run in seconds, from the start of the Wine process to its end."""
        env = dict(self.env, **(extra_env or {}))
        command = self.command(program, *args)
        start = time.perf_counter()
        result = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        return elapsed, result.returncode


def wait_for_child(installation):
    """The launched ZEV.exe records itself and exits; the next run starts after it."""
    deadline = time.monotonic() + CHILD_WAIT_S
    while not os.path.exists(installation.child_record()):
        if time.monotonic() > deadline:
            return False
        time.sleep(0.01)
    time.sleep(SETTLE_S)
    return True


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


def timed_run(wine, installation, name, extra_env=None):
    installation.fresh()
    elapsed, code = wine.run(installation.program(name), LINK_ARGS, extra_env)
    if code != 0:
        raise SystemExit(f"startup_ab: {name} ended with {code}")
    if not wait_for_child(installation):
        raise SystemExit(f"startup_ab: {name} did not start ZEV.exe")
    return elapsed


def breakdown(wine, installation, runs, phase_names):
    """Wall time of the phases program at each step, and of the reference, all taken in turn. A
    step's increment is the median of its run-by-run differences to the step before (the floor's:
    to the reference), so it holds what the added phases cost, their effect on later phases too."""
    optional = [name for _, names in BREAKDOWN_STEPS for name in names]
    # A name the program does not have would leave nothing out and every step would time the same.
    unknown = sorted(set(optional) - set(phase_names))
    if unknown:
        raise SystemExit("startup_ab: the phases program has no phase " + ", ".join(unknown))
    programs, added = [], []
    for _, names in BREAKDOWN_STEPS:
        added += names
        left_out = [name for name in optional if name not in added]
        programs.append(("launcher_startup_phases.exe",
                         {"LAUNCHER_BENCH_SKIP": "|" + "|".join(left_out) + "|"} if left_out else {}))
    programs.append(("launcher_startup_reference.exe", {}))
    times = [[] for _ in programs]
    for run in range(runs):
        order = range(len(programs)) if run % 2 == 0 else reversed(range(len(programs)))
        for i in order:
            times[i].append(1000 * timed_run(wine, installation, *programs[i]))
    steps = []
    for i, (title, _) in enumerate(BREAKDOWN_STEPS):
        before = times[i - 1] if i else times[-1]
        steps.append({"step": title, "median_ms": statistics.median(times[i]),
                      "increment_ms": statistics.median(a - b for a, b in zip(times[i], before))})
    return {"runs": runs, "steps": steps, "reference_median_ms": statistics.median(times[-1])}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--pairs", type=int, default=40)
    parser.add_argument("--phase-runs", type=int, default=15)
    parser.add_argument("--breakdown-runs", type=int, default=0)
    options = parser.parse_args()
    build = os.path.abspath(options.build)

    installation = Installation(build, os.path.join(build, "bench-startup"))
    wine = Wine(build)
    launcher, reference = "launcher.exe", "launcher_startup_reference.exe"
    # One run of each first, untimed: the first runs pay for filling caches, and the launcher's
    # first run makes the data tree and registry key that a user's every later start finds.
    wine.remove_user_data()
    for name in (launcher, reference):
        timed_run(wine, installation, name)

    launcher_times, reference_times = [], []
    for pair in range(options.pairs):
        # The order inside a pair alternates, so neither program always follows the other.
        order = (launcher, reference) if pair % 2 == 0 else (reference, launcher)
        times = {name: timed_run(wine, installation, name) for name in order}
        launcher_times.append(times[launcher])
        reference_times.append(times[reference])

    phase_file = os.path.join(build, "bench-startup", "phases.json")
    phase_runs = {launcher: [], reference: []}
    phase_programs = {launcher: "launcher_startup_phases.exe", reference: reference}
    for _ in range(options.phase_runs):
        for name, program in phase_programs.items():
            if os.path.exists(phase_file):
                os.remove(phase_file)
            timed_run(wine, installation, program, {"LAUNCHER_BENCH_PHASES": windows_path(phase_file)})
            with open(phase_file, encoding="utf-8") as f:
                phase_runs[name].append(json.load(f))
    steps = None
    if options.breakdown_runs:
        phase_names = [phase["name"] for phase in phase_runs[launcher][0]["phases"]]
        steps = breakdown(wine, installation, options.breakdown_runs, phase_names)
    wine.remove_user_data()

    ratios = [a / b for a, b in zip(launcher_times, reference_times)]
    json.dump({
        "pairs": options.pairs,
        "launcher_median_ms": 1000 * statistics.median(launcher_times),
        "reference_median_ms": 1000 * statistics.median(reference_times),
        "median_pair_ratio": statistics.median(ratios),
        "launcher_ms": [round(1000 * t, 2) for t in launcher_times],
        "reference_ms": [round(1000 * t, 2) for t in reference_times],
        "imports": {"launcher": imported_libraries(installation.program(launcher)),
                    "reference": imported_libraries(installation.program(reference))},
        "phase_runs": options.phase_runs,
        "phases": {"launcher": phase_medians(phase_runs[launcher]),
                   "reference": phase_medians(phase_runs[reference])},
        "breakdown": steps,
    }, sys.stdout)
    print()


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Prints the benchmark table from the results scripts/bench.sh collected, with each goal met or
missed. usage: table.py RESULTS_DIR (micro.json, burst.json, startup.json); exits 1 when a goal
is missed."""
import json
import os
import sys

START_UP_GOAL = 1.10      # every-day start: time to the main client's start, launcher / reference
CONFIG_GOAL = 1.2         # whole configuration step / libraries called directly
SCALING_GOAL = 11.0       # time of a tenfold input / time of the input
# A record below the threshold builds and composes nothing and costs at most this many
# nanoseconds. Its ratio to one load and comparison is shown, not judged: a cycle more or less
# moves it with code layout alone, where a built record costs tens of nanoseconds.
BELOW_THRESHOLD_GOAL_NS = 3.0


def load(results, name):
    with open(os.path.join(results, name), encoding="utf-8") as f:
        return json.load(f)


def medians(micro):
    """Benchmark name (without the time suffix) -> median time in seconds."""
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    found = {}
    for entry in micro["benchmarks"]:
        if entry.get("aggregate_name") != "median":
            continue
        name = entry["run_name"].split("/manual_time")[0].split("/real_time")[0]
        found[name] = entry["real_time"] * scale[entry["time_unit"]]
    return found


def duration(seconds):
    for unit, factor in (("s", 1.0), ("ms", 1e-3), ("us", 1e-6)):
        if seconds >= factor:
            return f"{seconds / factor:.3g} {unit}"
    return f"{seconds / 1e-9:.3g} ns"


class Table:
    def __init__(self):
        self.rows = []
        self.missed = []

    def row(self, figure, measured, against="", ratio="", goal="", met=None):
        verdict = "" if met is None else ("met" if met else "MISSED")
        if met is False:
            self.missed.append(figure)
        self.rows.append((figure, measured, against, ratio, goal, verdict))

    def print(self):
        header = ("figure", "measured", "against", "ratio", "goal", "")
        widths = [max(len(str(r[i])) for r in self.rows + [header]) for i in range(len(header))]
        line = lambda r: "  ".join(str(c).ljust(w) for c, w in zip(r, widths)).rstrip()
        print(line(header))
        print("  ".join("-" * w for w in widths))
        for r in self.rows:
            print(line(r))


def side_by_side(table, title, figures, show, goal=None):
    ratio = figures["median_pair_ratio"]
    table.row(title, f"launcher.exe {show(figures['launcher_median'])}",
              f"reference {show(figures['reference_median'])}", f"{ratio:.2f}",
              "" if goal is None else f"<= {goal:.2f}", None if goal is None else ratio <= goal)


def start_up(table, startup):
    milliseconds = lambda value: f"{value:.1f} ms"
    mebibytes = lambda value: f"{value / 1024:.1f} MiB"
    for key, title, goal in (("every_day", "1 main client started after, every-day start", START_UP_GOAL),
                             ("first_start", "  main client started after, first start", None)):
        figures = startup[key]
        side_by_side(table, f"{title} ({figures['pairs']} pairs A B A B)",
                     figures["started_after_ms"], milliseconds, goal)
        side_by_side(table, "  whole process, wall time", figures["wall_ms"], milliseconds)
        side_by_side(table, "  peak memory of the Wine process", figures["peak_kib"], mebibytes)
    imports = startup["imports"]
    only_launcher = sorted(set(imports["launcher"]) - set(imports["reference"]))
    only_reference = sorted(set(imports["reference"]) - set(imports["launcher"]))
    if only_launcher or only_reference:
        table.row("  imports differ", "launcher only: " + (", ".join(only_launcher) or "-"),
                  "reference only: " + (", ".join(only_reference) or "-"))
    phases = startup["phases"]
    reference = {phase["name"]: phase["median_ms"] for phase in phases["reference"]}
    table.row(f"  phases inside one every-day run (median of {startup['phase_runs']})", "launcher.exe",
              "reference, where it has the step")
    for phase in phases["launcher"]:
        against = reference.get(phase["name"])
        table.row(f"    {phase['name']}", f"{phase['median_ms']:.2f} ms",
                  "" if against is None else f"{against:.2f} ms")
    steps = startup.get("breakdown")
    if steps:
        table.row(f"  every-day start, phases added step by step ({steps['runs']} runs each)",
                  "client started after", "added by the step")
        for step in steps["steps"]:
            table.row(f"    {step['step']}", f"{step['median_ms']:.1f} ms", f"{step['increment_ms']:+.1f} ms")
        table.row("    reference program", f"{steps['reference_median_ms']:.1f} ms")


def configuration(table, times):
    ours, libraries = times["ConfigLoad_Launcher"], times["ConfigLoad_Libraries"]
    table.row("2 configuration load, 512 KiB app.conf.dat", f"launcher {duration(ours)}",
              f"Botan + nlohmann {duration(libraries)}", f"{ours / libraries:.2f}", f"<= {CONFIG_GOAL}",
              ours / libraries <= CONFIG_GOAL)


def logging(table, times, micro, burst):
    batch = next(e["records_per_iteration"] for e in micro["benchmarks"] if e["run_name"].startswith("Log_Facade"))
    facade, direct = times["Log_Facade"] / batch, times["Log_SpdlogDirect"] / batch
    table.row("3 logging, producer cost per record at info", f"facade {duration(facade)}",
              f"spdlog async {duration(direct)}", f"{facade / direct:.2f}")
    dropped, comparison = times["Log_BelowThreshold"], times["Log_OneComparison"]
    # The mean over the repetitions: above zero when any of them composed.
    composed = next(e["composed"] for e in micro["benchmarks"]
                    if e["run_name"] == "Log_BelowThreshold" and e.get("aggregate_name", "mean") == "mean")
    table.row("  record below the threshold", f"{duration(dropped)}, composed {composed:g} times",
              f"one comparison {duration(comparison)}", f"{dropped / comparison:.2f}",
              f"none composed, <= {BELOW_THRESHOLD_GOAL_NS:g} ns",
              composed == 0 and dropped <= BELOW_THRESHOLD_GOAL_NS * 1e-9)
    table.row(f"  burst of {burst['records']:,} records, rotation into {burst['files']} files",
              f"{burst['lines']:,} lines, {burst['missing']} missing",
              f"{burst['expected_lines']:,} expected", "", "none lost",
              burst["complete"] and burst["files"] == 3)


def scaling(table, times, title, name, sizes, unit):
    for smaller, larger in zip(sizes, sizes[1:]):
        a, b = times[f"{name}/{smaller}"], times[f"{name}/{larger}"]
        table.row(f"{title} {larger:,} vs {smaller:,} {unit}", duration(b), duration(a), f"{b / a:.1f}",
                  f"<= {SCALING_GOAL:g}", b / a <= SCALING_GOAL)


def main():
    results = sys.argv[1]
    micro = load(results, "micro.json")
    times = medians(micro)
    table = Table()
    start_up(table, load(results, "startup.json"))
    configuration(table, times)
    logging(table, times, micro, load(results, "burst.json"))
    scaling(table, times, "4 INI merge,", "IniMerge", [1000, 10000, 100000], "lines")
    scaling(table, times, "4 swap,", "Swap", [10, 100, 1000], "files")
    table.print()
    if table.missed:
        print(f"\nbench: {len(table.missed)} goal(s) missed: " + "; ".join(s.strip() for s in table.missed))
        sys.exit(1)
    print("\nbench: every goal met")


if __name__ == "__main__":
    main()

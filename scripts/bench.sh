#!/usr/bin/env bash
# Builds the benchmarks and runs them under Wine, then prints one table of the figures, each
# against its goal. In-process figures come from Google Benchmark (median of interleaved
# repetitions); start-up figures from runs of launcher.exe and a reference program taken in turn in
# one Wine prefix, timed to the start of the main client they launch. Raw results stay in
# bench-results in the build folder. Exits 1 when a goal is missed.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# The start-up runs' settings, checked before the minutes of building and in-process runs.
startup_options=(--pairs "${LAUNCHER_BENCH_PAIRS:-80}" --breakdown-runs "${LAUNCHER_BENCH_BREAKDOWN_RUNS:-30}")
[ -z "${LAUNCHER_BENCH_FIRST_START_PAIRS:-}" ] || startup_options+=(--first-start-pairs "$LAUNCHER_BENCH_FIRST_START_PAIRS")
python3 "$here/bench/startup_ab.py" --check-options . "${startup_options[@]}" || {
    echo "bench: LAUNCHER_BENCH_PAIRS and LAUNCHER_BENCH_FIRST_START_PAIRS take a whole number of at least 1," \
        "LAUNCHER_BENCH_BREAKDOWN_RUNS one of at least 0" >&2
    exit 2
}
# shellcheck source=build-folder.sh
source "$here/scripts/build-folder.sh"
take_turns_on "$(build_folder)" "${BASH_SOURCE[0]}"
build=$(bash "$here/scripts/build.sh" | tail -n1)
cmake --build "$build" --target launcher_bench_all >&2

results=$build/bench-results
rm -rf "$results" && mkdir -p "$results"
run() { "$here/cmake/wine-run.sh" "$build/wineprefix" "$@"; }
windows_path() { echo "Z:${1//\//\\}"; }

echo "bench: in-process benchmarks (a few minutes; log in $results/micro.log)" >&2
run "$build/bench/launcher_micro_bench.exe" --benchmark_repetitions="${LAUNCHER_BENCH_REPETITIONS:-10}" \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_out="$(windows_path "$results/micro.json")" --benchmark_out_format=json \
    </dev/null >"$results/micro.log" 2>&1
echo "bench: a burst of one million records through the file log" >&2
run "$build/bench/launcher_log_burst.exe" </dev/null >"$results/burst.json" 2>"$results/burst.log" || true
[ -s "$results/burst.json" ] || { echo "bench: the log burst program failed; see $results/burst.log" >&2; exit 2; }
echo "bench: start-up, launcher.exe and the reference program in turn" >&2
python3 "$here/bench/startup_ab.py" "$build" "${startup_options[@]}" >"$results/startup.json"
echo >&2
python3 "$here/bench/table.py" "$results"

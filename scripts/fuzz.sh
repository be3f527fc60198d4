#!/usr/bin/env bash
# Builds the parsers that need no Windows call natively, with clang, libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer, and runs every fuzz target for a bounded time. Installs what is
# missing first (clang and its sanitizer runtimes from Debian's packages, Botan built natively from
# the Debian source package the Windows build uses, into a directory of its own in the cache).
#
#   bash scripts/fuzz.sh                   # every target, about a minute in all
#   bash scripts/fuzz.sh --long [SECONDS]  # every target for SECONDS each (default 600)
#   bash scripts/fuzz.sh ... TARGET...     # only the named targets (e.g. ini_file)
#
# New inputs that reach new code are kept in the build directory's corpus, so later runs go on
# from them; an input that fails is saved beside it, under artifacts/<target>/. Ends with
# "fuzz: OK ...", or with "fuzz: FAILED ..." and a non-zero exit.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=bootstrap.sh
source "$here/scripts/bootstrap.sh"
# shellcheck source=configure.sh
source "$here/scripts/configure.sh"

# shellcheck source=build-folder.sh
source "$here/scripts/build-folder.sh"

build=$(realpath -m -- "${LAUNCHER_FUZZ_BUILD_DIR:-$here/build-fuzz}")
take_turns_on "$build" "${BASH_SOURCE[0]}"
total_seconds=60
per_target_seconds=
targets=()
while [ $# -gt 0 ]; do
    case $1 in
        --long)
            per_target_seconds=600
            if [ $# -gt 1 ] && [[ $2 =~ ^[0-9]+$ ]]; then per_target_seconds=$2; shift; fi ;;
        -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
        -*) die "unknown option $1" ;;
        *) targets+=("$1") ;;
    esac
    shift
done

fuzz_say() { echo "fuzz: $*" >&2; }

install_native_tools() {
    BINARY_PACKAGES=(clang cmake ninja-build make python3 dpkg-dev xz-utils)
    install_binary_packages
    local major
    major=$(clang --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n1)
    [ -n "$major" ] || die "cannot tell the version of clang"
    # libFuzzer and the sanitizer runtimes of this clang.
    BINARY_PACKAGES=("libclang-rt-$major-dev")
    install_binary_packages
    CLANG_MAJOR=$major
}

# Botan for this machine, built like the Windows one (same source package, modules and static
# library), in a cache directory keyed by compiler and library version beside the Windows prefix.
native_botan_prefix() {
    local version src key prefix
    version=$(version_of botan)
    [ -f "$CACHE/src/botan-$version/.unpacked" ] || update_source_index
    src=$(required_source botan)
    key="native-clang$CLANG_MAJOR-botan:$version-$BOTAN_MODULES"
    prefix=$CACHE/native/$(echo "$key" | md5sum | cut -c1-12)
    mkdir -p "$CACHE/build" "$prefix"
    build_botan "$src" "$prefix" "$version-native-clang$CLANG_MAJOR" --cc=clang --cc-bin=clang++
    echo "$prefix"
}

# nlohmann-json is header-only: its source tree's single header serves both builds.
json_include_dir() {
    local version src
    version=$(version_of nlohmann-json3)
    [ -f "$CACHE/src/nlohmann-json3-$version/.unpacked" ] || update_source_index
    if src=$(source_tree nlohmann-json3 "$version"); then
        echo "$src/single_include"
    else
        BINARY_PACKAGES=(nlohmann-json3-dev) && install_binary_packages
        echo /usr/include
    fi
}

build_targets() {
    local botan json
    # The cache's steps one run at a time, as in the bootstrap; the build and the fuzzing after them
    # leave the cache to other runs.
    lock_cache
    install_native_tools
    remove_legacy_source_list
    botan=$(native_botan_prefix)
    json=$(json_include_dir)
    unlock_cache
    if needs_configure "$build" "$botan"; then
        local options
        mapfile -t options < <(configure_options)
        cmake -S "$here/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DCMAKE_CXX_COMPILER=clang++ \
            -DCMAKE_PREFIX_PATH="$botan" -DLAUNCHER_JSON_INCLUDE_DIR="$json" "${options[@]}" >&2
    fi
    cmake --build "$build" -j"$JOBS" >&2
}

# Runs one target on its seed corpus and the corpus kept from earlier runs. 0 when it found
# nothing; otherwise the tail of its output is shown.
run_target() {
    local name=$1 seconds=$2
    local binary=$build/fuzz_$name seeds=$here/fuzz/corpus/$name corpus=$build/corpus/$name
    local artifacts=$build/artifacts/$name/ log=$build/logs/$name.log
    mkdir -p "$corpus" "$artifacts" "$build/logs" "$build/tmp"
    local options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$artifacts"
        -print_final_stats=1)
    [ -f "$here/fuzz/dicts/$name.dict" ] && options+=(-dict="$here/fuzz/dicts/$name.dict")
    fuzz_say "$name: ${seconds}s"
    # ASan's leak check stays on: a leak in a parser is a finding too.
    if TMPDIR=$build/tmp UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ASAN_OPTIONS=detect_leaks=1 \
        "$binary" "${options[@]}" "$corpus" "$seeds" >"$log" 2>&1; then
        fuzz_say "$name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?') runs, no finding"
        return 0
    fi
    tail -n 40 "$log" >&2
    fuzz_say "$name: FOUND A FAILURE (crash, broken property, leak or hang); input in $artifacts, log $log"
    return 1
}

main_fuzz() {
    build_targets
    if [ ${#targets[@]} -eq 0 ]; then
        local source
        for source in "$here"/fuzz/targets/*.cpp; do
            targets+=("$(basename "$source" .cpp)")
        done
    fi
    local seconds=${per_target_seconds:-$(( (total_seconds + ${#targets[@]} - 1) / ${#targets[@]} ))}
    local failed=() name
    for name in "${targets[@]}"; do
        [ -x "$build/fuzz_$name" ] || die "no fuzz target named $name"
        run_target "$name" "$seconds" || failed+=("$name")
    done
    if [ ${#failed[@]} -eq 0 ]; then
        echo "fuzz: OK (${#targets[@]} targets, ${seconds}s each, no finding)"
    else
        echo "fuzz: FAILED: ${failed[*]} (inputs under $build/artifacts)"
        return 1
    fi
}

main_fuzz

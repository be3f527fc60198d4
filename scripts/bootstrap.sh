#!/usr/bin/env bash
# Installs what the build needs from Debian's packages and builds the target libraries into a
# cache outside the repository. Safe to run again: every step first checks whether its result is
# already there, so a second run takes a few seconds.
#
# Prints the dependency prefix (for CMAKE_PREFIX_PATH) as its last line on stdout. Sourced by
# another script it only defines its steps, which that script then calls.
set -euo pipefail

# Absolute once, against the caller's directory: the steps below change directory.
CACHE=$(realpath -m -- "${LAUNCHER_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/launcher-deps}")
JOBS=$(nproc)
BINARY_PACKAGES=(g++-mingw-w64-x86-64-posix wine64 cmake ninja-build make dpkg-dev googletest python3 xz-utils openssl)
SOURCE_SUITE=trixie
APT_DIR=/etc/apt
SOURCE_LIST=$APT_DIR/sources.list.d/launcher-${SOURCE_SUITE}-src.sources
# Source package and the upstream version the project is built against.
# A new package goes at the end: a cache built for the list before it is then reused (see
# seed_prefix) and only the new package is built.
SOURCE_PACKAGES=(botan:3.7.1 spdlog:1.15.2 fmtlib:10.1.1 nlohmann-json3:3.11.3 benchmark:1.9.1)
CROSS=x86_64-w64-mingw32
# Part of the cache key: change it whenever a library is built with other options.
BUILD_FLAVOUR=spdlog-wchar-filenames

say() { echo "bootstrap: $*" >&2; }
die() { echo "bootstrap: error: $*" >&2; exit 1; }

as_root() {
    if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

APT_UPDATED=0
apt_update_once() {
    if [ "$APT_UPDATED" = 0 ]; then
        say "apt-get update"
        as_root apt-get update -qq >&2 || die "apt-get update failed"
        APT_UPDATED=1
    fi
}

install_binary_packages() {
    local missing=()
    for p in "${BINARY_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return
    apt_update_once
    say "installing ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq "${missing[@]}" >&2 \
        || die "cannot install ${missing[*]} from Debian's packages"
}

# One deb-src entry for the newer suite, cloned from the machine's own Debian entry so it uses the
# same mirror and keyring. Source entries only: no binary package of that suite is ever installed.
# Nothing is added when the machine's sources already hold a deb-src entry of the suite. apt reads
# the entry together with the machine's other sources before it is kept: apt refuses every command
# when two entries for one mirror and suite disagree (another Signed-By keyring, say), so an entry
# apt refuses is never left behind, and one left by an earlier run is removed.
add_source_suite() {
    local refusal
    if [ -f "$SOURCE_LIST" ]; then
        refusal=$(apt_refusal "$SOURCE_LIST") || return 0
        say "removing $SOURCE_LIST, which apt refuses: $refusal"
        as_root rm -f "$SOURCE_LIST"
    fi
    refusal=$(apt_refusal) && die "apt cannot read the machine's sources: $refusal"
    if apt_sources_hold_suite; then
        say "the sources already hold a deb-src entry for $SOURCE_SUITE; adding none"
        return 0
    fi
    local entry candidate
    entry=$(source_entry "$APT_DIR" "$SOURCE_SUITE") || exit 1
    candidate=$(mktemp)
    printf '%s\n' "$entry" >"$candidate"
    refusal=$(apt_refusal "$candidate") || refusal=
    rm -f "$candidate"
    [ -z "$refusal" ] || die "apt refuses the $SOURCE_SUITE source entry derived from the machine's Debian entry," \
        "so none was added: $refusal Another entry names that mirror and suite with other options;" \
        "add deb-src to that entry's types (or add a deb-src entry with the same options) and run again."
    say "adding $SOURCE_LIST"
    printf '%s\n' "$entry" | as_root tee "$SOURCE_LIST" >/dev/null
    APT_UPDATED=0
}

# Runs an apt-get command on the machine's sources, read as apt reads them, except that our own
# entry is left out and the file $1, when given, is read in its place.
apt_on_sources() {
    local candidate=$1 parts file status=0
    shift
    parts=$(mktemp -d)
    # Links keep the names, by which apt picks and orders the files.
    for file in "$APT_DIR"/sources.list.d/*; do
        [ -e "$file" ] && [ "$file" != "$SOURCE_LIST" ] && ln -s "$file" "$parts/"
    done
    [ -n "$candidate" ] && ln -s "$(readlink -f "$candidate")" "$parts/${SOURCE_LIST##*/}"
    apt-get -o Dir::Etc::sourcelist="$APT_DIR/sources.list" -o Dir::Etc::sourceparts="$parts" "$@" || status=$?
    rm -rf "$parts"
    return $status
}

# apt's complaint, on one line, when it cannot read the sources with the file $1 as our entry
# (without our entry when none is given); fails when apt reads them.
apt_refusal() {
    local out errors
    # shellcheck disable=SC2016
    out=$(apt_on_sources "${1:-}" indextargets --no-release-info --format '$(TARGET_OF)' 2>&1 >/dev/null) && return 1
    errors=$(sed -n 's/^E: //p' <<<"$out" | awk '!seen[$0]++' | paste -sd ' ')
    printf '%s\n' "${errors:-$out}"
}

# Whether the sources, without our entry, already give the suite's source packages: a deb-src
# entry of the Debian archive for the suite with main.
apt_sources_hold_suite() {
    # shellcheck disable=SC2016
    apt_on_sources "" indextargets --no-release-info --format '$(TARGET_OF) $(RELEASE) $(COMPONENT) $(REPO_URI)' \
        2>/dev/null | awk -v suite="$SOURCE_SUITE" "$DEBIAN_URI_AWK"'
            $1 == "deb-src" && $2 == suite && $3 == "main" && isDebianUri($4) { found = 1 }
            END { exit !found }'
}

# Prints the deb822 stanza of a deb-src entry for the suite $2, made from the first Debian entry apt
# reads under the apt directory $1: sources.list (one-line form), then sources.list.d/*.list and
# *.sources (deb822 form) in name order. A Debian entry is a binary (deb) entry, not disabled, whose
# URI is the Debian archive (its path ends in /debian, or a snapshot of it) and whose components
# include main: other repositories laid out under a /debian path publish components of their own.
# The stanza keeps the entry's URI and its keyring and trust options; an entry without them gives
# a stanza without them, so apt checks it against its default trusted keyrings.
source_entry() {
    local apt_dir=$1 suite=$2 files=() file
    # apt reads sources.list.d in the byte order of the names, and only names of letters, digits,
    # "_", "-" and "." that do not start with ".".
    local LC_ALL=C
    [ -f "$apt_dir/sources.list" ] && files+=("$apt_dir/sources.list")
    for file in "$apt_dir"/sources.list.d/*; do
        case ${file##*/} in
        .* | *[!A-Za-z0-9_.-]*) ;;
        *.list | *.sources) [ -f "$file" ] && files+=("$file") ;;
        esac
    done
    [ ${#files[@]} -gt 0 ] && awk -v suite="$suite" "$SOURCE_ENTRY_AWK" "${files[@]}" && return
    echo "bootstrap: error: no Debian entry (a deb line or stanza for the Debian archive, .../debian, with main)" \
        "in $apt_dir/sources.list or $apt_dir/sources.list.d/*.list, *.sources to derive the $suite source entry from" >&2
    return 1
}

# awk: whether a URI is the Debian archive, or a snapshot of it.
# shellcheck disable=SC2016
DEBIAN_URI_AWK='
function isDebianUri(uri) {
    return uri ~ /\/debian\/?$/ || uri ~ /\/archive\/debian\/[0-9]+T[0-9]+Z\/?$/
}
'

# The awk program of source_entry. Of the entry's options it carries only those that decide which
# keys verify the repository and how strictly.
# shellcheck disable=SC2016
SOURCE_ENTRY_AWK=$DEBIAN_URI_AWK'
BEGIN {
    trustCount = split("signed-by trusted check-valid-until valid-until-min valid-until-max check-date " \
              "date-max-future allow-insecure allow-weak allow-downgrade-to-insecure", trustOptions)
}
function hasWord(list, word,    words, count, i) {
    count = split(list, words)
    for (i = 1; i <= count; i++) if (words[i] == word) return 1
    return 0
}
# signed-by -> Signed-By
function fieldName(option,    parts, count, i, name) {
    count = split(option, parts, "-")
    for (i = 1; i <= count; i++) name = name (i > 1 ? "-" : "") toupper(substr(parts[i], 1, 1)) substr(parts[i], 2)
    return name
}
function trimmed(value) {
    sub(/^[ \t\n]+/, "", value)
    sub(/[ \t\n]+$/, "", value)
    return value
}
# As apt reads a boolean: by the number it starts with when that is 0 or 1, else by its words.
function isFalse(value) {
    value = tolower(trimmed(value))
    return value ~ /^[+-]?0+([^0-7x]|$)/ || value ~ /^[+-]?0x0*([^0-9a-f]|$)/ \
        || value ~ /^(no|false|without|off|disable)$/
}
# Values are keyed by lower-case option name; a value may go on over lines, as an embedded key does.
function emit(uri, values,    i, value) {
    printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\n", uri, suite
    for (i = 1; i <= trustCount; i++) {
        value = values[trustOptions[i]]
        sub(/[ \t\n]+$/, "", value)
        if (value ~ /^[ \t\n]*$/) continue
        printf "%s:%s%s\n", fieldName(trustOptions[i]), (substr(value, 1, 1) == "\n" ? "" : " "), value
    }
    found = 1
    exit
}
# deb [option=value,value ...] uri suite component...; "#" starts a comment anywhere on the line.
function oneLine(line,    bracket, options, words, uri, count, i, values, eq, name, value) {
    sub(/#.*/, "", line)
    if (!sub(/^[ \t]*deb[ \t]+/, "", line)) return
    if (substr(line, 1, 1) == "[") {
        bracket = index(line, "]")
        if (bracket == 0) return
        options = substr(line, 2, bracket - 2)
        line = substr(line, bracket + 1)
    }
    count = split(line, words)
    uri = words[1]
    if (count < 3 || !isDebianUri(uri)) return
    for (i = 3; i <= count && words[i] != "main"; i++) ;
    if (i > count) return
    count = split(options, words)
    for (i = 1; i <= count; i++) {
        eq = index(words[i], "=")
        if (eq < 2) continue
        name = tolower(substr(words[i], 1, eq - 1))
        value = substr(words[i], eq + 1)
        gsub(/,/, " ", value)
        values[name] = value
    }
    emit(uri, values)
}
function endStanza(    uris, count, i) {
    if (hasWord(stanza["types"], "deb") && !isFalse(stanza["enabled"]) \
        && hasWord(stanza["components"], "main")) {
        count = split(stanza["uris"], uris)
        for (i = 1; i <= count; i++) if (isDebianUri(uris[i])) emit(uris[i], stanza)
    }
    split("", stanza)
    field = ""
}
# Only an empty line ends a stanza: a line of blanks goes on with the field before it.
function deb822(line,    colon) {
    if (line ~ /^#/) return
    if (line == "") { endStanza(); return }
    if (line ~ /^[ \t]/) {
        if (field != "") stanza[field] = stanza[field] "\n" line
        return
    }
    colon = index(line, ":")
    if (colon < 2) return
    field = tolower(substr(line, 1, colon - 1))
    stanza[field] = substr(line, colon + 1)
    sub(/^[ \t]+/, "", stanza[field])
    sub(/[ \t]+$/, "", stanza[field])
}
{ sub(/\r$/, "") }
FNR == 1 { endStanza() }
FILENAME ~ /\.sources$/ { deb822($0); next }
{ oneLine($0) }
END {
    if (!found) endStanza()
    exit !found
}
'

# Fetches one source package into $CACHE/src/<pkg>-<version>/ and unpacks its upstream tarball.
# apt checks every file it downloads against the suite's Sources index; a package whose .dsc is
# not served still counts when its upstream tarball arrived, because that tarball was verified.
fetch_source() {
    local pkg=$1 version=$2 dir=$CACHE/src/$1-$2
    [ -f "$dir/.unpacked" ] && { echo "$dir"; return; }
    apt_update_once
    rm -rf "$dir.tmp" && mkdir -p "$dir.tmp"
    local full
    full=$(apt-cache showsrc "$pkg" 2>/dev/null | awk '/^Version:/ {print $2}' | grep -F "$version" | sort -V | tail -n1 || true)
    [ -n "$full" ] || { rm -rf "$dir.tmp"; return 1; }
    say "fetching source $pkg $full"
    (cd "$dir.tmp" && apt-get source --download-only -qq "$pkg=$full" >&2) || say "apt-get source $pkg exited non-zero; checking what arrived"
    local tarball
    tarball=$(ls "$dir.tmp"/*.orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -n1 || true)
    [ -n "$tarball" ] || { rm -rf "$dir.tmp"; return 1; }
    mkdir -p "$dir.tmp/tree"
    tar -xf "$tarball" -C "$dir.tmp/tree" --strip-components=1
    touch "$dir.tmp/.unpacked"
    rm -rf "$dir" && mv "$dir.tmp" "$dir"
    echo "$dir"
}

# The version SOURCE_PACKAGES names for a source package: the one place versions are written.
version_of() {
    local spec
    for spec in "${SOURCE_PACKAGES[@]}"; do
        [ "${spec%%:*}" = "$1" ] && { echo "${spec#*:}"; return 0; }
    done
    die "no version of $1 in SOURCE_PACKAGES"
}

# The unpacked source tree of a package the build cannot do without.
required_source() {
    local version
    version=$(version_of "$1")
    source_tree "$1" "$version" || die "cannot fetch the source package $1 $version of $SOURCE_SUITE"
}

source_tree() {
    local pkg=$1 version=$2 dir
    dir=$(fetch_source "$pkg" "$version") || return 1
    echo "$dir/tree"
}

# The same minimized Botan for every platform; the arguments after the third pick the compiler
# and platform for configure.py.
BOTAN_MODULES=aes,cbc,base64,hex,rsa,emsa_pkcs1,eme_pkcs1,sha2_32,md5,x509,pem,auto_rng,system_rng,hmac_drbg
build_botan() {
    local src=$1 prefix=$2 label=$3
    shift 3
    [ -f "$prefix/lib/libbotan-3.a" ] && return
    say "building Botan ($label, about a minute and a half)"
    local build=$CACHE/build/botan-$label
    rm -rf "$build" && cp -a "$src" "$build"
    (cd "$build" && python3 configure.py "$@" \
        --minimized-build --enable-modules=$BOTAN_MODULES \
        --build-targets=static --without-documentation --prefix="$prefix" >&2 \
        && make -j"$JOBS" >&2 && make install >&2) || die "Botan build failed"
    rm -rf "$build"
}

# The prefix of a package list: a function of the build flavour and every package with its version.
prefix_for() {
    local key=$BUILD_FLAVOUR spec
    for spec in "$@"; do key+="${spec}_"; done
    echo "$CACHE/prefix/$(echo "$key" | md5sum | cut -c1-12)"
}

# A new prefix starts as a copy of the one built for the longest leading part of the package list,
# when there is one: those libraries are the same builds, so only the packages after it are built.
seed_prefix() {
    local prefix=$1 count=${#SOURCE_PACKAGES[@]} older
    [ -d "$prefix" ] && return
    for ((count = count - 1; count > 0; count--)); do
        older=$(prefix_for "${SOURCE_PACKAGES[@]:0:count}")
        [ -f "$older/include/nlohmann/json.hpp" ] || continue
        say "starting $prefix from $older"
        rm -rf "$prefix.tmp" && cp -a "$older" "$prefix.tmp"
        # Only the pkg-config files and one Botan header name the prefix; CMake finds it relatively.
        grep -rlIF "$older" "$prefix.tmp" | xargs -r sed -i "s|$older|$prefix|g"
        mv "$prefix.tmp" "$prefix"
        return
    done
}

cmake_cross_install() {
    local name=$1 src=$2 prefix=$3 marker=$4
    shift 4
    [ -e "$prefix/$marker" ] && return
    say "building $name for $CROSS"
    local build=$CACHE/build/$name
    rm -rf "$build"
    cmake -S "$src" -B "$build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" "$@" >&2 \
        && cmake --build "$build" -j"$JOBS" >&2 && cmake --install "$build" >&2 \
        || die "$name build failed"
    rm -rf "$build"
}

# One bootstrap at a time on a cache, until this shell exits: a second run (the demo and the tests
# started together on a fresh machine) waits for the first and then finds its work done.
lock_cache() {
    mkdir -p "$(dirname "$CACHE")"
    exec {CACHE_LOCK}>>"$CACHE.lock"
    flock -n "$CACHE_LOCK" && return
    say "waiting for another bootstrap to finish with $CACHE"
    flock "$CACHE_LOCK"
}

# Frees the cache before the shell ends, for a script that goes on with other work.
unlock_cache() { exec {CACHE_LOCK}>&-; }

main() {
    local here
    here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    TOOLCHAIN=$here/cmake/mingw-w64-x86_64.cmake

    lock_cache
    install_binary_packages
    add_source_suite

    local prefix spec
    prefix=$(prefix_for "${SOURCE_PACKAGES[@]}")
    mkdir -p "$CACHE/src" "$CACHE/build" "$CACHE/prefix"
    seed_prefix "$prefix"
    mkdir -p "$prefix"

    # The fetches run in command substitutions, whose shells cannot record an update done there.
    local spec_pkg
    for spec in "${SOURCE_PACKAGES[@]}"; do
        spec_pkg=${spec%%:*}
        [ -f "$CACHE/src/$spec_pkg-${spec#*:}/.unpacked" ] || { apt_update_once; break; }
    done

    local botan fmt spdlog json benchmark
    botan=$(required_source botan)
    fmt=$(required_source fmtlib)
    spdlog=$(required_source spdlog)
    benchmark=$(required_source benchmark)

    build_botan "$botan" "$prefix" "$(version_of botan)-$CROSS" --os=mingw --cpu=x86_64 --cc=gcc \
        --cc-bin=$CROSS-g++-posix --ar-command=$CROSS-ar
    cmake_cross_install fmt "$fmt" "$prefix" lib/libfmt.a \
        -DFMT_DOC=OFF -DFMT_TEST=OFF -DFMT_INSTALL=ON
    cmake_cross_install spdlog "$spdlog" "$prefix" lib/libspdlog.a \
        -DSPDLOG_FMT_EXTERNAL=ON -DSPDLOG_WCHAR_FILENAMES=ON -DSPDLOG_BUILD_EXAMPLE=OFF -DSPDLOG_BUILD_TESTS=OFF -DSPDLOG_INSTALL=ON
    cmake_cross_install googletest /usr/src/googletest "$prefix" lib/libgtest.a \
        -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF
    # Only the benchmarks (bench/) link it; a build configured with LAUNCHER_BUILD_BENCH=OFF never needs it.
    cmake_cross_install benchmark "$benchmark" "$prefix" lib/libbenchmark.a \
        -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF \
        -DBENCHMARK_ENABLE_LIBPFM=OFF -DBENCHMARK_INSTALL_DOCS=OFF -DBENCHMARK_ENABLE_INSTALL=ON

    if [ ! -f "$prefix/include/nlohmann/json.hpp" ]; then
        if json=$(source_tree nlohmann-json3 "$(version_of nlohmann-json3)"); then
            cmake_cross_install nlohmann_json "$json" "$prefix" include/nlohmann/json.hpp \
                -DJSON_BuildTests=OFF -DJSON_Install=ON
        else
            say "warning: the $SOURCE_SUITE source of nlohmann-json $(version_of nlohmann-json3) cannot be had; using bookworm's nlohmann-json3-dev (3.11.2) headers"
            BINARY_PACKAGES=(nlohmann-json3-dev) && install_binary_packages
            mkdir -p "$prefix/include" && cp -r /usr/include/nlohmann "$prefix/include/"
            mkdir -p "$prefix/share/cmake" && cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
        fi
    fi
    echo "$prefix"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    main "$@"
fi

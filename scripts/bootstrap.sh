#!/usr/bin/env bash
# Installs what the build needs from Debian's packages and builds the target libraries into a
# cache outside the repository. Safe to run again: every step first checks whether its result is
# already there, so a second run takes a few seconds. A result counts as there only once its step
# has wholly finished: a run cut short at any point (Ctrl-C, a kill, a full disk) leaves nothing the
# next run takes as done, and that run does the step again. The machine's apt installs binary
# packages of its own release; the newer suite's source packages come through an apt configuration
# of the bootstrap's own in the cache, and nothing under /etc/apt is written.
#
# Prints the dependency prefix (for CMAKE_PREFIX_PATH) as its last line on stdout. Sourced by
# another script it only defines its steps, which that script then calls.
set -euo pipefail

# Absolute once, against the caller's directory: the steps below change directory.
CACHE=$(realpath -m -- "${LAUNCHER_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/launcher-deps}")
JOBS=$(nproc)
# openssl, gpg and gpg-agent serve host-side tests (appconf.exe against OpenSSL; archives signed
# for the bootstrap's own test).
BINARY_PACKAGES=(g++-mingw-w64-x86-64-posix wine64 cmake ninja-build make dpkg-dev googletest python3 xz-utils openssl
    gpg gpg-agent)
SOURCE_SUITE=trixie
# The bootstrap's own apt configuration: the source suite's entry, package lists and downloads.
SOURCE_APT=$CACHE/apt
# The release the machine runs: its Debian archive entry is the one the source suite comes from.
MACHINE_CODENAME=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
# What earlier versions of this script added to the machine's apt sources.
LEGACY_SOURCE_LIST=launcher-$SOURCE_SUITE-src.sources
# Source package and the upstream version the project is built against.
# A new package goes at the end: a cache built for the list before it is then reused (see
# seed_prefix) and only the new package is built.
SOURCE_PACKAGES=(botan:3.7.1 spdlog:1.15.2 fmtlib:10.1.1 nlohmann-json3:3.11.3 benchmark:1.9.1)
CROSS=x86_64-w64-mingw32
# Part of the cache key: change it whenever a library is built with other options.
BUILD_FLAVOUR="spdlog-wchar-filenames"

say() { echo "bootstrap: $*" >&2; }
die() { echo "bootstrap: error: $*" >&2; exit 1; }

as_root() {
    if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

# How long apt-get waits for another apt run to free apt's locks: just after a machine's first boot
# cloud-init or unattended-upgrades hold them for minutes.
APT_LOCK_WAIT_SECONDS=300

# apt-get as root, asking no questions, through sudo too (which resets the environment). When
# another apt run holds one of apt's locks it says so and waits for it, up to APT_LOCK_WAIT_SECONDS:
# an install waits inside apt once told to (DPkg::Lock::Timeout); an update never waits for its
# lists' lock, so it is tried again until that lock is free. A run refused for a lock has changed
# nothing, so trying again is safe. A lock no process holds (one apt cannot open, on a read-only
# disk say) is tried once more, for a holder that let go just then, and not waited for.
apt_get() {
    local errors status deadline=$((SECONDS + APT_LOCK_WAIT_SECONDS)) timeout=0 unheld=0
    errors=$(mktemp)
    while :; do
        status=0
        as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$timeout" "$@" 2>"$errors" \
            || status=$?
        if [ "$status" = 0 ] || [ "$SECONDS" -ge "$deadline" ] || ! apt_locks "$errors"; then break; fi
        if apt_locks; then
            unheld=0
            [ "$timeout" != 0 ] || say "another apt run holds apt's lock ($(grep -m1 . "$errors")); waiting for" \
                "it, up to $((APT_LOCK_WAIT_SECONDS / 60)) minutes"
            timeout=$((deadline - SECONDS))
            sleep 1
        else
            unheld=$((unheld + 1))
            [ "$unheld" -le 1 ] || break
        fi
    done
    cat "$errors" >&2
    rm -f "$errors"
    return "$status"
}

# With a file ($1, apt's errors): whether they name one of apt's locks, by its path (apt's words
# come in the user's language). Without: whether a process holds one of them now, as the
# machine's table of locks (/proc/locks) lists them by device and inode.
apt_locks() {
    local lists='' archives='' status='' file ids=''
    eval "$(apt-config shell lists Dir::State::lists/d archives Dir::Cache::archives/d status Dir::State::status/f)"
    local files=("${lists}lock" "${archives}lock" "${status%/*}/lock" "${status%/*}/lock-frontend")
    [ $# = 0 ] || { grep -qF "${files[@]/#/-e}" "$1"; return; }
    for file in "${files[@]}"; do
        [ -e "$file" ] && ids+=$(stat -c '%Hd %Ld %i' "$file" | awk '{ printf "%02x:%02x:%s ", $1, $2, $3 }')
    done
    [ -n "$ids" ] && awk -v ids="$ids" 'BEGIN { split(ids, list); for (i in list) id[list[i]] }
        { for (i = 1; i <= NF; i++) if ($i in id) found = 1 } END { exit !found }' /proc/locks
}

APT_UPDATED=0
apt_update_once() {
    if [ "$APT_UPDATED" = 0 ]; then
        say "apt-get update"
        apt_get update -qq >&2 || die "apt-get update failed"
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
    apt_get install -y -qq "${missing[@]}" >&2 \
        || die "cannot install ${missing[*]} from Debian's packages"
}

# An earlier version of this script added a deb-src entry of the source suite to the machine's own
# sources. A file that still holds just what it wrote (one such stanza with trust fields) is
# removed; one its owner changed is left and named.
remove_legacy_source_list() {
    local parts='' file
    eval "$(apt-config shell parts Dir::Etc::sourceparts/d)"
    file=${parts%/}/$LEGACY_SOURCE_LIST
    [ -f "$file" ] || return 0
    if awk -v suite="$SOURCE_SUITE" "$TRUST_FIELDS_AWK$LEGACY_ENTRY_AWK" "$file"; then
        say "removing $file, which an earlier version of this script added; the $SOURCE_SUITE sources now come through $SOURCE_APT"
        as_root rm -f "$file"
    else
        say "leaving $file in place: it is not what an earlier version of this script wrote there"
    fi
}

# apt-get or apt-cache ($1) on the bootstrap's own configuration: its sources, lists and downloads
# in $SOURCE_APT, the machine's settings (proxies, keyrings) otherwise. The machine's update hooks
# are left out (apt.conf below): they act on the machine's lists, which this update never touches.
# Its temporary files go there too: apt leaves an embedded Signed-By key behind in one.
source_apt() {
    local program=$1
    shift
    TMPDIR=$SOURCE_APT/tmp "$program" -c "$SOURCE_APT/apt.conf" -o Dir::Etc::sourcelist=/dev/null \
        -o Dir::Etc::sourceparts="$SOURCE_APT/sources.list.d" -o Dir::State::lists="$SOURCE_APT/lists" \
        -o Dir::Cache="$SOURCE_APT/cache" -o Dir::Cache::archives="$SOURCE_APT/cache/archives" "$@"
}

# The machine's Debian archive entry as apt reads it, "FILE:NUMBER<tab>URI": the first binary entry
# whose release apt knows with origin Debian and the machine's codename (not the security or updates
# suites, whose codenames differ, nor a disc). Found by what the archive says it is, so any URI
# form, file name and option apt accepts works and no other repository is taken.
debian_entry() {
    # shellcheck disable=SC2016
    apt-get indextargets --format $'$(TARGET_OF)\t$(ORIGIN)\t$(CODENAME)\t$(SOURCESENTRY)\t$(REPO_URI)' \
        | awk -F'\t' -v codename="$MACHINE_CODENAME" '
            $1 == "deb" && $2 == "Debian" && $3 == codename && $5 !~ /^cdrom:/ && !found++ { print $4 "\t" $5 }'
}

# Writes the bootstrap's own apt configuration: one deb-src entry of the source suite on the mirror
# of the machine's entry $1 (FILE:NUMBER) with URI $2, checked as apt checks that entry (its
# Signed-By and trust fields; without them, the machine's trusted keyrings).
write_source_apt() {
    local entry=$1 uri=$2 fields
    fields=$(awk -v number="${entry##*:}" "$TRUST_FIELDS_AWK$ENTRY_TRUST_AWK" "${entry%:*}") \
        || die "cannot read apt's entry $entry"
    mkdir -p "$SOURCE_APT/sources.list.d" "$SOURCE_APT/lists/partial" "$SOURCE_APT/cache/archives/partial" \
        "$SOURCE_APT/tmp"
    printf '%s\n' "// The launcher bootstrap's own apt settings, read after the machine's." \
        '#clear APT::Update::Pre-Invoke;' '#clear APT::Update::Post-Invoke;' \
        '#clear APT::Update::Post-Invoke-Success;' >"$SOURCE_APT/apt.conf"
    printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\n%s' "$uri" "$SOURCE_SUITE" "$fields" \
        >"$SOURCE_APT/sources.list.d/$SOURCE_SUITE-src.sources"
}

# Whether the bootstrap's own lists hold the source suite's index.
source_index_present() {
    local file
    # shellcheck disable=SC2016
    while read -r file; do
        [ -s "$file" ] && return 0
    done < <(source_apt apt-get indextargets --format '$(FILENAME)' 'Identifier: Sources' 2>/dev/null)
    return 1
}

# Fetches the source suite's index into the bootstrap's own lists, once a run. Stops with one
# message naming the mirror and what it lacked when the index does not arrive; the machine's apt
# is not changed either way.
SOURCES_UPDATED=0
update_source_index() {
    [ "$SOURCES_UPDATED" = 0 ] || return 0
    local found entry uri output
    [ -n "$MACHINE_CODENAME" ] || die "no VERSION_CODENAME in /etc/os-release to find the machine's Debian entry by"
    found=$(debian_entry) || die "apt cannot read the machine's sources (its words above)"
    if [ -z "$found" ] && [ "$APT_UPDATED" = 0 ]; then
        # apt knows a release only from lists it fetched.
        apt_update_once
        found=$(debian_entry) || die "apt cannot read the machine's sources (its words above)"
    fi
    [ -n "$found" ] || die "apt reads no entry of the Debian archive for $MACHINE_CODENAME (a deb entry whose" \
        "release has origin Debian and codename $MACHINE_CODENAME; apt-cache policy shows each entry's) to fetch" \
        "the $SOURCE_SUITE sources from"
    entry=${found%%$'\t'*} uri=${found#*$'\t'}
    write_source_apt "$entry" "$uri"
    say "fetching the $SOURCE_SUITE source index from $uri (the mirror of $entry) into $SOURCE_APT"
    output=$(source_apt apt-get update 2>&1) || true
    source_index_present || die "the mirror $uri (of $entry) gave no $SOURCE_SUITE source index" \
        "(dists/$SOURCE_SUITE/main/source/Sources): $(grep -E '^(E|W|Err):' <<<"$output" | paste -sd ' ')" \
        "Nothing was changed on the machine."
    SOURCES_UPDATED=1
}

# awk, shared: reading a source file as apt does. In a .sources file an entry is a stanza: only an
# empty line ends one, a line of blanks goes on with the field before it, "#" lines are comments,
# and a stanza of comments alone is none. Elsewhere an entry is a line, "#" starting a comment.
# The trust fields are those of an entry that decide which keys verify it and how strictly.
# shellcheck disable=SC2016
TRUST_FIELDS_AWK='
BEGIN {
    trustCount = split("signed-by trusted check-valid-until valid-until-min valid-until-max check-date " \
              "date-max-future allow-insecure allow-weak allow-downgrade-to-insecure", trustOptions)
    for (i = 1; i <= trustCount; i++) isTrust[trustOptions[i]] = 1
}
# signed-by -> Signed-By
function fieldName(option,    parts, count, i, name) {
    count = split(option, parts, "-")
    for (i = 1; i <= count; i++) name = name (i > 1 ? "-" : "") toupper(substr(parts[i], 1, 1)) substr(parts[i], 2)
    return name
}
# The trust fields of values[] (keyed by lower-case name), in one order; a value may go on over
# lines, as an embedded key does.
function trustFields(values,    i, value, text) {
    for (i = 1; i <= trustCount; i++) {
        value = values[trustOptions[i]]
        sub(/[ \t\n]+$/, "", value)
        if (value ~ /^[ \t\n]*$/) continue
        text = text sprintf("%s:%s%s\n", fieldName(trustOptions[i]), (substr(value, 1, 1) == "\n" ? "" : " "), value)
    }
    return text
}
# Reads one line of a .sources file into stanza[] and order[]; calls endStanza() at its end.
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
    order[++fieldCount] = field
    stanza[field] = substr(line, colon + 1)
    sub(/^[ \t]+/, "", stanza[field])
    sub(/[ \t]+$/, "", stanza[field])
}
function endStanza() {
    if (fieldCount > 0) stanzaDone()
    split("", stanza)
    split("", order)
    field = ""
    fieldCount = 0
}
{ sub(/\r$/, "") }
'

# awk: prints the trust fields of entry `number` of the file. deb [option=value,value ...] uri ...
# shellcheck disable=SC2016
ENTRY_TRUST_AWK='
function stanzaDone() {
    if (++stanzas == number) { printf "%s", trustFields(stanza); found = 1; exit }
}
FILENAME ~ /\.sources$/ { deb822($0); next }
FNR == number {
    line = $0
    sub(/#.*/, "", line)
    if (match(line, /^[ \t]*deb[ \t]+\[[^]]*\]/)) {
        options = substr(line, 1, RLENGTH - 1)
        sub(/^[^[]*\[/, "", options)
        count = split(options, words)
        for (i = 1; i <= count; i++) {
            eq = index(words[i], "=")
            if (eq < 2) continue
            value = substr(words[i], eq + 1)
            gsub(/,/, " ", value)
            values[tolower(substr(words[i], 1, eq - 1))] = value
        }
    }
    printf "%s", trustFields(values)
    found = 1
    exit
}
END {
    if (!found && FILENAME ~ /\.sources$/) endStanza()
    exit !found
}
'

# awk: succeeds when a .sources file holds just the stanza earlier versions wrote: a deb-src entry
# of the suite with main, one URI, and trust fields only.
# shellcheck disable=SC2016
LEGACY_ENTRY_AWK='
function stanzaDone(    i, name, uris) {
    stanzas++
    for (i = 1; i <= fieldCount; i++) {
        name = order[i]
        if (name != "types" && name != "uris" && name != "suites" && name != "components" && !isTrust[name]) other = 1
    }
    if (stanza["types"] != "deb-src" || stanza["suites"] != suite || stanza["components"] != "main" \
        || split(stanza["uris"], uris) != 1) other = 1
}
{ deb822($0) }
END {
    endStanza()
    exit !(stanzas == 1 && !other)
}
'
# Fetches one source package into $CACHE/src/<pkg>-<version>/ and unpacks its upstream tarball.
# apt checks every file it downloads against the suite's Sources index; a package whose .dsc is
# not served still counts when its upstream tarball arrived, because that tarball was verified.
# The tree is unpacked beside its place and moved there once whole and on disk, with its mark; a
# run cut short leaves only the .tmp folder, which the next one replaces. Runs where a failing step
# does not stop the shell (its callers test its result), so every step is checked.
fetch_source() {
    local pkg=$1 version=$2 dir=$CACHE/src/$1-$2
    [ -f "$dir/.unpacked" ] && { echo "$dir"; return; }
    update_source_index
    rm -rf "$dir.tmp" && mkdir -p "$dir.tmp" || return 1
    local full
    full=$(source_apt apt-cache showsrc "$pkg" 2>/dev/null | awk '/^Version:/ {print $2}' | grep -F "$version" | sort -V | tail -n1 || true)
    [ -n "$full" ] || { rm -rf "$dir.tmp"; return 1; }
    say "fetching source $pkg $full"
    (cd "$dir.tmp" && source_apt apt-get source --download-only -qq "$pkg=$full" >&2) || say "apt-get source $pkg exited non-zero; checking what arrived"
    local tarball='' file
    for file in "$dir.tmp"/*.orig.tar.*; do
        [[ $file == *.asc ]] || { tarball=$file; break; }
    done
    [ -f "$tarball" ] || { rm -rf "$dir.tmp"; return 1; }
    if ! { mkdir -p "$dir.tmp/tree" && tar -xf "$tarball" -C "$dir.tmp/tree" --strip-components=1; }; then
        say "cannot unpack $tarball"
        rm -rf "$dir.tmp"
        return 1
    fi
    sync -f "$dir.tmp" && touch "$dir.tmp/.unpacked" && rm -rf "$dir" && mv "$dir.tmp" "$dir" || return 1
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
    source_tree "$1" "$version" || die "cannot fetch or unpack the source package $1 $version of $SOURCE_SUITE"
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
    installed "$prefix" botan && return
    say "building Botan ($label, about a minute and a half)"
    local build=$CACHE/build/botan-$label
    rm -rf "$build" && cp -a "$src" "$build"
    (cd "$build" && python3 configure.py "$@" \
        --minimized-build --enable-modules=$BOTAN_MODULES \
        --build-targets=static --without-documentation --prefix="$prefix" >&2 \
        && make -j"$JOBS" >&2 && make install >&2) || die "Botan build failed"
    mark_installed "$prefix" botan
    rm -rf "$build"
}

# Each prefix keeps a mark for every library wholly installed in it, written only once its install
# has ended and is on disk: an install cut short (Ctrl-C, a kill, a full disk) leaves its library
# without a mark, whatever files it wrote, and the next run installs it again over them. Whether
# library $2 is installed in prefix $1.
installed() {
    local prefix=$1 name=$2 marks=$1/.installed last
    [ -d "$marks" ] || start_marks "$prefix"
    [ -e "$marks/$name" ] && return 0
    [ -e "$marks/.earlier" ] || return 1
    last=$(earlier_last_file "$name")
    [ -n "$last" ] && [ -s "$prefix/$last" ] || return 1
    : >"$marks/$name"
}

mark_installed() { sync -f "$1" && : >"$1/.installed/$2"; }

# A prefix that already holds files but no marks was filled by an earlier version of this script,
# which wrote none: it is noted as such, and its libraries are taken by the file they wrote last.
start_marks() {
    local prefix=$1
    rm -rf "$prefix/.installed.tmp" && mkdir -p "$prefix/.installed.tmp"
    if [ -n "$(find "$prefix" -mindepth 1 -maxdepth 1 ! -name '.installed*' -print -quit)" ]; then
        : >"$prefix/.installed.tmp/.earlier"
    fi
    mv "$prefix/.installed.tmp" "$prefix/.installed"
}

# The file each library's install writes last, for the versions in SOURCE_PACKAGES: in a prefix an
# earlier version of this script filled, a library whose last file is there ran its install to the
# end. Nothing for a library such a prefix never held whole.
earlier_last_file() {
    case $1 in
        botan) echo "lib/cmake/Botan-$(version_of botan)/botan-config-version.cmake" ;;
        fmt) echo lib/pkgconfig/fmt.pc ;;
        spdlog) echo lib/cmake/spdlog/spdlogConfigVersion.cmake ;;
        googletest) echo lib/pkgconfig/gtest_main.pc ;;
        benchmark) echo lib/cmake/benchmark/benchmarkTargets-release.cmake ;;
        nlohmann_json) echo share/pkgconfig/nlohmann_json.pc ;;
    esac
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
    local name=$1 src=$2 prefix=$3
    shift 3
    installed "$prefix" "$name" && return
    say "building $name for $CROSS"
    local build=$CACHE/build/$name
    rm -rf "$build"
    if ! { cmake -S "$src" -B "$build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" "$@" >&2 \
        && cmake --build "$build" -j"$JOBS" >&2 && cmake --install "$build" >&2; }; then
        die "$name build failed"
    fi
    mark_installed "$prefix" "$name"
    rm -rf "$build"
}

# One bootstrap at a time on a cache, until this shell exits: a second run (the demo and the tests
# started together on a fresh machine) waits for the first and then finds its work done. The lock
# lies inside the cache, so a cache folder of the user's own under a parent they cannot write works.
lock_cache() {
    local lock=$CACHE/.lock
    if ! { mkdir -p "$CACHE" && exec {CACHE_LOCK}>>"$lock"; }; then
        die "cannot make the dependency cache's lock $lock (the words above): the cache must be a folder" \
            "you can write; one another user made (root, with sudo) is theirs: delete it, or choose another" \
            "with LAUNCHER_DEPS_CACHE"
    fi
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
    remove_legacy_source_list

    local prefix spec
    prefix=$(prefix_for "${SOURCE_PACKAGES[@]}")
    mkdir -p "$CACHE/src" "$CACHE/build" "$CACHE/prefix"
    seed_prefix "$prefix"
    mkdir -p "$prefix"

    # The fetches run in command substitutions, whose shells cannot record an update done there.
    local spec_pkg
    for spec in "${SOURCE_PACKAGES[@]}"; do
        spec_pkg=${spec%%:*}
        [ -f "$CACHE/src/$spec_pkg-${spec#*:}/.unpacked" ] || { update_source_index; break; }
    done

    local botan fmt spdlog json benchmark
    botan=$(required_source botan)
    fmt=$(required_source fmtlib)
    spdlog=$(required_source spdlog)
    benchmark=$(required_source benchmark)

    build_botan "$botan" "$prefix" "$(version_of botan)-$CROSS" --os=mingw --cpu=x86_64 --cc=gcc \
        --cc-bin=$CROSS-g++-posix --ar-command=$CROSS-ar
    cmake_cross_install fmt "$fmt" "$prefix" \
        -DFMT_DOC=OFF -DFMT_TEST=OFF -DFMT_INSTALL=ON
    cmake_cross_install spdlog "$spdlog" "$prefix" \
        -DSPDLOG_FMT_EXTERNAL=ON -DSPDLOG_WCHAR_FILENAMES=ON -DSPDLOG_BUILD_EXAMPLE=OFF -DSPDLOG_BUILD_TESTS=OFF -DSPDLOG_INSTALL=ON
    cmake_cross_install googletest /usr/src/googletest "$prefix" \
        -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF
    # Only the benchmarks (bench/) link it; a build configured with LAUNCHER_BUILD_BENCH=OFF never needs it.
    cmake_cross_install benchmark "$benchmark" "$prefix" \
        -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF \
        -DBENCHMARK_ENABLE_LIBPFM=OFF -DBENCHMARK_INSTALL_DOCS=OFF -DBENCHMARK_ENABLE_INSTALL=ON

    if ! installed "$prefix" nlohmann_json; then
        if json=$(source_tree nlohmann-json3 "$(version_of nlohmann-json3)"); then
            cmake_cross_install nlohmann_json "$json" "$prefix" -DJSON_BuildTests=OFF -DJSON_Install=ON
        else
            say "warning: the $SOURCE_SUITE source of nlohmann-json $(version_of nlohmann-json3) cannot be had; using the headers of the machine's nlohmann-json3-dev (3.11.2 on Debian 12)"
            BINARY_PACKAGES=(nlohmann-json3-dev) && install_binary_packages
            mkdir -p "$prefix/include" && cp -r /usr/include/nlohmann "$prefix/include/"
            mkdir -p "$prefix/share/cmake" && cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
            mark_installed "$prefix" nlohmann_json
        fi
    fi
    echo "$prefix"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    main "$@"
fi

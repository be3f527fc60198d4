#!/usr/bin/env bash
# How scripts/bootstrap.sh gets the trixie sources, and runs the machine's apt, on machines with apt
# layouts and states people really have (empty package lists, another apt run holding apt's
# locks, a user going through sudo): each row is a machine of its own (a fake root whose apt
# directories apt is pointed at through APT_CONFIG) whose sources name local archives made here,
# signed with a key made here. The bootstrap's apt steps run on it as in a real run: the removal of
# what earlier versions added, the update of its own source index, the fetch and unpacking of one
# source package, and for some rows the install of a package first. For every row the fake
# /etc/apt is byte for byte as before (but for a file of ours the row expects removed), the
# bootstrap's own package lists hold its own entry's alone, the machine's own `apt-get update`
# exits as before, and either the package arrived or the run stopped with the row's message.
# Needs neither root nor network.
#
# usage: BootstrapSourcesTest.sh
set -uo pipefail

# shellcheck source=ScriptTest.sh
source "$(dirname "${BASH_SOURCE[0]}")/ScriptTest.sh"
fail() { printf 'FAIL: %s: %b\n' "$ROW" "$*" >&2; FAILURES=$((FAILURES + 1)); }
ROW=setup

# ---- the archives: a Debian one, one without trixie, a vendor's ----

export GNUPGHOME=$WORK/gnupg
mkdir -m 700 "$GNUPGHOME"
# The machine's apt leaves an embedded key's temporary file behind.
export TMPDIR=$WORK/tmp
mkdir "$TMPDIR"
trap 'gpgconf --kill gpg-agent 2>/dev/null; rm -rf "$WORK"' EXIT
for name in archive vendor; do
    { gpg --batch -q --passphrase '' --quick-gen-key "launcher test $name" ed25519 sign never \
        && gpg --batch -q --export "launcher test $name" >"$WORK/$name.gpg"; } || fail "no $name key"
done
KEY=$WORK/archive.gpg VENDOR_KEY=$WORK/vendor.gpg

# release ROOT SUITE ORIGIN LABEL CODENAME [SIGNER]: a suite with one binary package (apt lists a
# suite only once it holds an index of it) and, for trixie, the source package below; its
# InRelease signed with SIGNER's key (default the archive's).
release() {
    local suite=$2 origin=$3 label=$4 codename=$5 signer=${6:-archive} dir=$1/dists/$2 file
    mkdir -p "$dir/main/binary-amd64" "$dir/main/source"
    printf 'Package: placeholder\nVersion: 1\nArchitecture: all\nFilename: pool/placeholder.deb\nSize: 1\nDescription: none\n' \
        >"$dir/main/binary-amd64/Packages"
    : >"$dir/main/source/Sources"
    [ "$suite" = trixie ] && SOURCES >"$dir/main/source/Sources"
    {
        printf 'Origin: %s\nLabel: %s\nSuite: %s\nCodename: %s\n' "$origin" "$label" "$suite" "$codename"
        printf 'Date: %s\nArchitectures: amd64\nComponents: main\nSHA256:\n' "$(date -Ru -d '-1 hour')"
        (cd "$dir" && for file in main/*/*; do
            printf ' %s %s %s\n' "$(sha256sum <"$file" | cut -d' ' -f1)" "$(stat -c %s "$file")" "$file"
        done)
    } >"$dir/Release"
    gpg --batch -q --yes -u "launcher test $signer" --clearsign -o "$dir/InRelease" "$dir/Release"
}
# One source package, tiny 1.0-1: an upstream tarball and a .dsc, listed as apt checks them.
ARCHIVE=$WORK/archive
POOL=$ARCHIVE/pool/main/t/tiny
mkdir -p "$POOL" "$WORK/tiny-1.0"
echo "from the trixie sources" >"$WORK/tiny-1.0/hello.txt"
tar -czf "$POOL/tiny_1.0.orig.tar.gz" -C "$WORK" tiny-1.0
echo "Source: tiny" >"$POOL/tiny_1.0-1.dsc"
SOURCES() {
    local file
    printf 'Package: tiny\nVersion: 1.0-1\nDirectory: pool/main/t/tiny\nChecksums-Sha256:\n'
    for file in tiny_1.0-1.dsc tiny_1.0.orig.tar.gz; do
        printf ' %s %s %s\n' "$(sha256sum <"$POOL/$file" | cut -d' ' -f1)" "$(stat -c %s "$POOL/$file")" "$file"
    done
}
for suite in bookworm bookworm-updates trixie; do release "$ARCHIVE" $suite Debian Debian $suite; done
release "$ARCHIVE" bookworm-security Debian Debian-Security bookworm-security
# A mirror of the machine's own suite only.
NO_TRIXIE=$WORK/no-trixie
release "$NO_TRIXIE" bookworm Debian Debian bookworm
# Debian's security suite on a mirror of its own.
SECURITY=$WORK/security
release "$SECURITY" bookworm-security Debian Debian-Security bookworm-security
# A vendor's repository laid out under a /debian path, for the machine's codename.
VENDOR=$WORK/vendor/deb/debian
release "$VENDOR" bookworm Vendor Vendor bookworm vendor
release "$VENDOR" any-version Vendor Vendor any-version vendor

# ---- the rows ----

# Starts a row: a machine of its own, running Debian of codename $2 (default bookworm), with an
# empty /etc/apt/sources.list.d. apt's settings come from the row alone, the machine's left out.
row() {
    ROW=$1 CODENAME=${2:-bookworm} ROOT=$WORK/rows/$1
    APT=$ROOT/etc/apt
    mkdir -p "$APT/sources.list.d" "$APT/apt.conf.d" "$APT/trusted.gpg.d" "$ROOT/var/lib/apt/lists/partial" \
        "$ROOT/var/cache/apt/archives/partial" "$ROOT/var/lib/dpkg"
    : >"$ROOT/var/lib/dpkg/status"
    cat >"$ROOT/apt.conf" <<EOF
Dir::Etc "$APT/";
Dir::State "$ROOT/var/lib/apt/";
Dir::State::status "$ROOT/var/lib/dpkg/status";
Dir::Cache "$ROOT/var/cache/apt/";
APT::Sandbox::User "$(id -un)";
EOF
}
# Writes stdin to a file of the row's /etc/apt.
put() { cat >"$APT/$1"; }

# The machine's own apt-get update; its output in $ROOT/update.out.
machine_update() { APT_CONFIG=$ROOT/apt.conf apt-get update >"$ROOT/update.out" 2>&1; }

# Runs the bootstrap's apt steps on the row's machine, as a run that finds no source unpacked does
# (the fetch as its build asks for a source),
# after the machine's own update: $1 is the exit code the row expects, and, for a stop, $2 a
# pattern of its message. Then checks what the row expects of every run. A row may set, for its
# next run: BEFORE, steps the bootstrap takes first; ROW_PATH, a folder of stand-ins put first in
# the bootstrap's PATH; AS_ROOT=own, the bootstrap's own way to root (otherwise apt runs as the
# caller); START, a command the test runs just before the bootstrap; EMPTY_LISTS=1, no update
# before it (the machine's package lists are empty); KEPT_OUT, a file of ours the row expects
# removed.
run_bootstrap() {
    local want=$1 pattern=${2:-} status=0 update_status=0
    if [ -n "${EMPTY_LISTS:-}" ]; then
        rm -rf "$ROOT/var/lib/apt/lists" && mkdir -p "$ROOT/var/lib/apt/lists/partial"
    else
        machine_update || update_status=$?
    fi
    rm -rf "$ROOT/etc-apt-before" && cp -a "$APT" "$ROOT/etc-apt-before"
    [ -z "${START:-}" ] || $START
    # shellcheck disable=SC2016
    APT_CONFIG=$ROOT/apt.conf LAUNCHER_DEPS_CACHE=$ROOT/cache PATH=${ROW_PATH:+$ROW_PATH:}$PATH bash -c '
        source "$1/scripts/bootstrap.sh"
        MACHINE_CODENAME=$2
        [ "$3" = own ] || as_root() { "$@"; }
        eval "$4"
        remove_legacy_source_list
        update_source_index
        SOURCE_PACKAGES=(tiny:1.0)
        required_source tiny >/dev/null' bootstrap "$here" "$CODENAME" "${AS_ROOT:-}" "${BEFORE:-}" \
        >"$ROOT/out" 2>&1 || status=$?
    [ "$status" = "$want" ] || fail "exit code $status, wanted $want:\n$(cat "$ROOT/out")"
    if [ -n "$pattern" ]; then
        grep -q -- "$pattern" "$ROOT/out" || fail "no message '$pattern' in:\n$(cat "$ROOT/out")"
    fi
    local fetched=no
    [ -f "$ROOT/cache/src/tiny-1.0/tree/hello.txt" ] && fetched=yes
    [ $fetched = "$([ "$want" = 0 ] && echo yes || echo no)" ] || fail "fetched: $fetched\n$(cat "$ROOT/out")"
    [ -n "${KEPT_OUT:-}" ] && rm -f "$ROOT/etc-apt-before/$KEPT_OUT"
    diff -r --no-dereference "$ROOT/etc-apt-before" "$APT" >"$ROOT/diff" 2>&1 || fail "/etc/apt changed:\n$(cat "$ROOT/diff")"
    # The bootstrap's own update reads its own entry alone.
    local leaked
    leaked=$(find "$ROOT/cache/apt/lists" -maxdepth 1 -type f ! -name lock ! -name '*_dists_trixie_*' 2>/dev/null)
    [ -z "$leaked" ] || fail "the machine's entries reached the bootstrap's own lists:\n$leaked"
    local after=0
    machine_update || after=$?
    [ "$after" = "$update_status" ] || fail "the machine's apt-get update exits $after, $update_status before:\n$(cat "$ROOT/update.out")"
    KEPT_OUT='' BEFORE='' ROW_PATH='' AS_ROOT='' START='' EMPTY_LISTS=''
}
# The bootstrap's own entry holds these lines after the four that name the suite.
expect_entry_fields() {
    local file=$ROOT/cache/apt/sources.list.d/trixie-src.sources want actual
    want=$(printf '%s\n' "$@")
    actual=$(tail -n +5 "$file" 2>/dev/null)
    [ "$actual" = "$want" ] || fail "entry fields\n$actual\nwanted\n$want\n$(cat "$file" 2>/dev/null)"
}

DEBIAN="Types: deb
URIs: file:$ARCHIVE
Suites: bookworm bookworm-updates
Components: main
Signed-By: $KEY"

# An official Debian cloud image: both types in one deb822 stanza, the mirror named by a list file.
row cloud-image-mirror-list
mkdir -p "$ROOT/mirrors"
echo "file:$ARCHIVE" >"$ROOT/mirrors/debian.list"
put sources.list.d/debian.sources <<EOF
Types: deb deb-src
URIs: mirror+file://$ROOT/mirrors/debian.list
Suites: bookworm bookworm-updates
Components: main
Signed-By: $KEY

Types: deb deb-src
URIs: mirror+file://$ROOT/mirrors/debian.list
Suites: bookworm-security
Components: main
Signed-By: $KEY
EOF
run_bootstrap 0 "from mirror+file:$ROOT/mirrors/debian.list/ (the mirror of $APT/sources.list.d/debian.sources:1)"
expect_entry_fields "Signed-By: $KEY"

# A vendor's repository under a /debian path, for the machine's codename, in a file sorted first.
row third-party-first
put sources.list.d/0-vendor.list <<EOF
deb [signed-by=$VENDOR_KEY] file:$VENDOR bookworm main
deb [signed-by=$VENDOR_KEY] file:$VENDOR any-version main
EOF
printf '%s\n' "$DEBIAN" | put sources.list.d/debian.sources
run_bootstrap 0 "from file:$ARCHIVE/ (the mirror of $APT/sources.list.d/debian.sources:1)"

row mirror-without-trixie
put sources.list <<EOF
deb [signed-by=$KEY] file:$NO_TRIXIE bookworm main
EOF
run_bootstrap 1 "error: the mirror file:$NO_TRIXIE/ (of $APT/sources.list:1) gave no trixie source index (dists/trixie/main/source/Sources): .*Nothing was changed on the machine."

# apt reads a name with ":"; the entry's stanza follows one of comments alone and a disabled one
# with another keyring.
row colon-in-file-name
put "sources.list.d/debian:bookworm.sources" <<EOF
# Written by hand

Types: deb
URIs: file:$NO_TRIXIE
Suites: bookworm
Components: main
Signed-By: $VENDOR_KEY
Enabled: no

$DEBIAN
EOF
run_bootstrap 0 "the mirror of $APT/sources.list.d/debian:bookworm.sources:2)"

# The machine names trixie on the same mirror with another keyring: its own business, not ours.
row conflicting-keyring
printf '%s\n' "$DEBIAN" | put sources.list.d/debian.sources
put sources.list.d/trixie.list <<EOF
deb-src [signed-by=$VENDOR_KEY] file:$ARCHIVE trixie main
EOF
run_bootstrap 0
expect_entry_fields "Signed-By: $KEY"

# What an earlier version wrote, on a Debian 12 machine: removed.
LEGACY="Types: deb-src
URIs: file:$ARCHIVE/
Suites: trixie
Components: main
Signed-By: $KEY"
row earlier-version-file-removed
printf '%s\n' "$DEBIAN" | put sources.list.d/debian.sources
printf '%s\n' "$LEGACY" | put sources.list.d/launcher-trixie-src.sources
KEPT_OUT=sources.list.d/launcher-trixie-src.sources
run_bootstrap 0 "removing $APT/sources.list.d/launcher-trixie-src.sources, which an earlier version"

# That stanza and a second one of the same form, for another mirror, in the file: the second is the
# owner's, so the file is left.
row earlier-version-file-with-another-stanza-kept
printf '%s\n' "$DEBIAN" | put sources.list.d/debian.sources
printf '%s\n\n%s\n' "$LEGACY" "${LEGACY/$ARCHIVE/$VENDOR}" | put sources.list.d/launcher-trixie-src.sources
run_bootstrap 0 "leaving $APT/sources.list.d/launcher-trixie-src.sources in place"

# The same file changed by the machine's owner: left.
row earlier-version-file-changed-kept
printf '%s\n' "$DEBIAN" | put sources.list.d/debian.sources
printf '%s\nArchitectures: amd64\n' "$LEGACY" | put sources.list.d/launcher-trixie-src.sources
run_bootstrap 0 "leaving $APT/sources.list.d/launcher-trixie-src.sources in place"

# Upgraded from Debian 12 to 13: the file kept from before repeats the machine's own trixie
# deb-src entry; removed, apt warns no more.
row upgraded-to-trixie trixie
printf 'Types: deb deb-src\nURIs: file:%s\nSuites: trixie\nComponents: main\nSigned-By: %s\n' "$ARCHIVE" "$KEY" \
    | put sources.list.d/debian.sources
printf '%s\n' "$LEGACY" | put sources.list.d/launcher-trixie-src.sources
machine_update
grep -q "configured multiple times" "$ROOT/update.out" || fail "apt does not warn before:\n$(cat "$ROOT/update.out")"
KEPT_OUT=sources.list.d/launcher-trixie-src.sources
run_bootstrap 0 "removing $APT/sources.list.d/launcher-trixie-src.sources"
grep -q "configured multiple times" "$ROOT/update.out" && fail "apt still warns:\n$(cat "$ROOT/update.out")"

# The entry's keyring and trust fields as apt reads them: an embedded key, lower-case names, a
# line of blanks inside the stanza.
row embedded-key-and-trust-fields
{
    printf 'types: deb\nuris: file:%s\n \t\nsuites: bookworm\ncomponents: main\ncheck-valid-until: no\nsigned-by:\n' "$ARCHIVE"
    gpg --armor --export "launcher test archive" | sed 's/^$/./; s/^/ /'
} | put sources.list.d/debian.sources
run_bootstrap 0
expect_entry_fields "Signed-By:" "$(gpg --armor --export "launcher test archive" | sed 's/^$/./; s/^/ /')" \
    "Check-Valid-Until: no"

# One-line form with options, after comments: two keyrings, one the archive's.
row one-line-two-keyrings
put sources.list <<EOF
# deb file:$NO_TRIXIE bookworm main

deb [ arch=amd64 signed-by=$VENDOR_KEY,$KEY lang=none ] file:$ARCHIVE bookworm main # the archive
EOF
run_bootstrap 0 "the mirror of $APT/sources.list:3)"
expect_entry_fields "Signed-By: $VENDOR_KEY $KEY"

# Debian's security suite, from a mirror of its own without trixie, comes first: its codename is
# not the machine's.
row security-suite-first
put sources.list <<EOF2
deb [signed-by=$KEY] file:$SECURITY bookworm-security main
deb [signed-by=$KEY] file:$ARCHIVE bookworm main
EOF2
run_bootstrap 0 "from file:$ARCHIVE/ (the mirror of $APT/sources.list:2)"

# Empty package lists, as in a new container: apt knows no release before the machine's update,
# which the bootstrap runs first.
row empty-package-lists
printf '%s\n' "$DEBIAN" | put sources.list.d/debian.sources
EMPTY_LISTS=1
run_bootstrap 0 "bootstrap: apt-get update"

# The package the next rows install: one the machine has already, so apt takes its locks and calls
# no dpkg.
placeholder_installed() {
    printf 'Package: placeholder\nStatus: install ok installed\nVersion: 1\nArchitecture: all\nDescription: none\n' \
        >"$ROOT/var/lib/dpkg/status"
    BEFORE='BINARY_PACKAGES=(placeholder); install_binary_packages'
}

# Another apt run holds apt's locks, the package lists' and then dpkg's, as cloud-init and
# unattended-upgrades do just after a first boot: the bootstrap says it waits, and goes on once each
# is free. The holder frees one lock each time the bootstrap says it waits.
row busy-apt
printf '%s\n' "$DEBIAN" | put sources.list.d/debian.sources
placeholder_installed
hold_apt_locks() {
    rm -f "$ROOT/locked"
    python3 - "$ROOT/out" "$ROOT/locked" "$ROOT/var/lib/apt/lists/lock" "$ROOT/var/lib/dpkg/lock-frontend" <<'PY' &
import fcntl, sys, time
out, locked, *paths = sys.argv[1:]
held = []
for path in paths:
    held.append(open(path, "w"))
    fcntl.lockf(held[-1], fcntl.LOCK_EX)
open(locked, "w").close()
# A bound on hangs only: each lock goes as soon as the bootstrap says it waits.
deadline = time.time() + 120
while held and time.time() < deadline:
    try:
        said = open(out).read().count("waiting for it")
    except OSError:
        said = 0
    while held and len(paths) - len(held) < said:
        held.pop(0).close()
    time.sleep(0.05)
PY
    HOLDER=$!
    for _ in $(seq 600); do [ -e "$ROOT/locked" ] && break; sleep 0.05; done
}
START=hold_apt_locks
run_bootstrap 0 "bootstrap: another apt run holds apt's lock (E: .*$ROOT/var/lib/apt/lists/lock.*); waiting for it"
grep -q "another apt run holds apt's lock (E: .*$ROOT/var/lib/dpkg/lock-frontend.*); waiting for it" "$ROOT/out" \
    || fail "the install does not wait:\n$(cat "$ROOT/out")"
kill "$HOLDER" 2>/dev/null
wait "$HOLDER"

# A stand-in apt-get in $ROOT/bin, in front of apt's own, recording each call in $ROOT/apt-calls:
# the user sudo names, DEBIAN_FRONTEND as apt-get gets it, and the arguments.
recording_apt_get() {
    mkdir -p "$ROOT/bin"
    # shellcheck disable=SC2016
    printf '#!/bin/sh\necho "sudo=${SUDO_USER:-none} DEBIAN_FRONTEND=${DEBIAN_FRONTEND-unset} $*" >>"%s"\nexec %s "$@"\n' \
        "$ROOT/apt-calls" "$(command -v apt-get)" >"$ROOT/bin/apt-get"
    chmod +x "$ROOT/bin/apt-get"
    ROW_PATH=$ROOT/bin
}

# A lock of apt's that apt cannot open, with no run holding it (a directory in its place): the
# update is tried once more, not waited for, and fails with apt's words.
row unusable-apt-lock
printf '%s\n' "$DEBIAN" | put sources.list.d/debian.sources
rm -f "$ROOT/var/lib/apt/lists/lock" && mkdir "$ROOT/var/lib/apt/lists/lock"
recording_apt_get
run_bootstrap 1 "bootstrap: error: apt-get update failed"
grep -q "waiting for it" "$ROOT/out" && fail "says it waits for a lock no one holds:\n$(cat "$ROOT/out")"
[ "$(grep -c "DPkg::Lock::Timeout=.* update" "$ROOT/apt-calls")" = 2 ] \
    || fail "the update was not tried exactly twice:\n$(cat "$ROOT/apt-calls")"

# Run by a user through sudo, which resets the environment: apt-get still asks nothing. Stand-ins:
# id (a user's), sudo (resets the environment as sudo does, and names the user) and the recording
# apt-get.
row through-sudo
printf '%s\n' "$DEBIAN" | put sources.list.d/debian.sources
placeholder_installed
recording_apt_get
# shellcheck disable=SC2016
{
    printf '#!/bin/sh\n[ "$1" = -u ] && { echo 1000; exit 0; }\nexec /usr/bin/id "$@"\n' >"$ROOT/bin/id"
    printf '#!/bin/sh\nexec env -i PATH="$PATH" APT_CONFIG="$APT_CONFIG" TMPDIR="$TMPDIR" SUDO_USER=someone "$@"\n' \
        >"$ROOT/bin/sudo"
}
chmod +x "$ROOT/bin"/*
AS_ROOT=own
run_bootstrap 0
[ "$(grep -cE "^sudo=someone .* (update|install) " "$ROOT/apt-calls")" = 2 ] \
    || fail "apt-get update and install did not run through sudo:\n$(cat "$ROOT/apt-calls")"
grep "^sudo=someone" "$ROOT/apt-calls" | grep -v " DEBIAN_FRONTEND=noninteractive " \
    && fail "apt-get through sudo may ask questions"

# The upstream tarball cannot be unpacked whole (a full disk): nothing counts as unpacked, and the
# next run unpacks it whole. A stand-in tar unpacks, then loses what it wrote, as a full disk does.
row unpack-on-a-full-disk
printf '%s\n' "$DEBIAN" | put sources.list.d/debian.sources
mkdir -p "$ROOT/bin"
# shellcheck disable=SC2016
printf '#!/bin/sh\n%s "$@"\nwhile [ $# -gt 0 ]; do [ "$1" = -C ] && rm -rf "$2"/*; shift; done\necho "tar: hello.txt: Cannot write: No space left on device" >&2\nexit 2\n' \
    "$(command -v tar)" >"$ROOT/bin/tar"
chmod +x "$ROOT/bin/tar"
ROW_PATH=$ROOT/bin
run_bootstrap 1 "bootstrap: cannot unpack"
[ -e "$ROOT/cache/src/tiny-1.0/.unpacked" ] && fail "a tree cut short counts as unpacked"
run_bootstrap 0

row no-debian-entry
put sources.list <<EOF
deb [signed-by=$VENDOR_KEY] file:$VENDOR bookworm main
EOF
run_bootstrap 1 "error: apt reads no entry of the Debian archive for bookworm"

finish "on every apt layout the trixie sources arrive or the run stops with its message; /etc/apt and the machine's update are as before"

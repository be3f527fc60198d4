#!/usr/bin/env bash
# How scripts/bootstrap.sh gets the trixie sources on machines with apt layouts people really have:
# each row is a machine of its own (a fake root whose apt directories apt is pointed at through
# APT_CONFIG) whose sources name local archives made here, signed with a key made here. The
# bootstrap's apt steps run on it as in a real run: the removal of what earlier versions added,
# the update of its own source index, the fetch of one source package. For every row the fake
# /etc/apt is byte for byte as before (but for a file of ours the row expects removed), the
# machine's own `apt-get update` exits as before, and either the package arrived or the run
# stopped with the row's message. Needs neither root nor network.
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
    gpg --batch -q --passphrase '' --quick-gen-key "launcher test $name" ed25519 sign never \
        && gpg --batch -q --export "launcher test $name" >"$WORK/$name.gpg" || fail "no $name key"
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

# Runs the bootstrap's apt steps on the row's machine, as a run that finds no source unpacked does,
# after the machine's own update: $1 is the exit code the row expects, and, for a stop, $2 a
# pattern of its message. Then checks what the row expects of every run.
run_bootstrap() {
    local want=$1 pattern=${2:-} status=0 update_status=0
    machine_update || update_status=$?
    rm -rf "$ROOT/etc-apt-before" && cp -a "$APT" "$ROOT/etc-apt-before"
    # shellcheck disable=SC2016
    APT_CONFIG=$ROOT/apt.conf LAUNCHER_DEPS_CACHE=$ROOT/cache bash -c '
        source "$1/scripts/bootstrap.sh"
        MACHINE_CODENAME=$2
        as_root() { "$@"; }
        remove_legacy_source_list
        update_source_index
        fetch_source tiny 1.0 >/dev/null' bootstrap "$here" "$CODENAME" >"$ROOT/out" 2>&1 || status=$?
    [ "$status" = "$want" ] || fail "exit code $status, wanted $want:\n$(cat "$ROOT/out")"
    if [ -n "$pattern" ]; then
        grep -q -- "$pattern" "$ROOT/out" || fail "no message '$pattern' in:\n$(cat "$ROOT/out")"
    fi
    local fetched=no
    [ -f "$ROOT/cache/src/tiny-1.0/tree/hello.txt" ] && fetched=yes
    [ $fetched = "$([ "$want" = 0 ] && echo yes || echo no)" ] || fail "fetched: $fetched\n$(cat "$ROOT/out")"
    [ -n "${KEPT_OUT:-}" ] && rm -f "$ROOT/etc-apt-before/$KEPT_OUT"
    diff -r --no-dereference "$ROOT/etc-apt-before" "$APT" >"$ROOT/diff" 2>&1 || fail "/etc/apt changed:\n$(cat "$ROOT/diff")"
    local after=0
    machine_update || after=$?
    [ "$after" = "$update_status" ] || fail "the machine's apt-get update exits $after, $update_status before:\n$(cat "$ROOT/update.out")"
    KEPT_OUT=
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

row no-debian-entry
put sources.list <<EOF
deb [signed-by=$VENDOR_KEY] file:$VENDOR bookworm main
EOF
run_bootstrap 1 "error: apt reads no entry of the Debian archive for bookworm"

finish "on every apt layout the trixie sources arrive or the run stops with its message; /etc/apt and the machine's update are as before"

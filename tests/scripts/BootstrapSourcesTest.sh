#!/usr/bin/env bash
# The deb-src entry scripts/bootstrap.sh adds, derived from sample apt directories in both forms
# (one-line sources.list and .list files, deb822 .sources files). Every entry derived is also read
# by apt itself (update --print-uris parses the sources and fetches nothing), so a field apt
# refuses fails the row, and apt, reading the sample directory, must list the entry it came from
# among those it uses. Then the entry kept or not on machines whose sources already name the suite.
# Needs neither root nor network, and leaves the machine's apt sources alone.
#
# usage: BootstrapSourcesTest.sh
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=../../scripts/bootstrap.sh
source "$here/scripts/bootstrap.sh"
set +e

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
FAILURES=0
fail() { printf 'FAIL: %s: %b\n' "$ROW" "$*" >&2; FAILURES=$((FAILURES + 1)); }

# Starts a row: an apt directory of its own with an empty sources.list.d.
row() {
    ROW=$1 APT=$WORK/rows/$1
    mkdir -p "$APT/sources.list.d"
}
# Writes stdin to a file of the row's apt directory.
put() { cat >"$APT/$1"; }

apt_reads() {
    local dir=$WORK/apt/$ROW
    mkdir -p "$dir/parts" "$dir/lists/partial" "$dir/cache/archives/partial"
    printf '%s\n' "$1" >"$dir/parts/entry.sources"
    apt-get -o Dir::Etc::sourcelist=/dev/null -o Dir::Etc::sourceparts="$dir/parts" \
        -o Dir::State::lists="$dir/lists" -o Dir::Cache="$dir/cache" -o Dir::State::status=/dev/null \
        update --print-uris >"$dir/out" 2>&1
}

# What apt, reading the row's apt directory, uses: "TYPE SUITE COMPONENT URI" lines, the URI
# without its closing "/".
apt_targets() {
    # shellcheck disable=SC2016
    apt-get -o Dir::Etc::sourcelist="$APT/sources.list" -o Dir::Etc::sourceparts="$APT/sources.list.d" \
        indextargets --no-release-info --format '$(TARGET_OF) $(RELEASE) $(COMPONENT) $(REPO_URI)' 2>"$WORK/apt-err" \
        | sed 's|/$||' | sort -u
}

# The row gives the trixie entry with this URI and these option fields, in this order.
expect_entry() {
    local uri=$1 want actual
    shift
    want=$(printf 'Types: deb-src\nURIs: %s\nSuites: trixie\nComponents: main\n' "$uri"; printf '%s\n' "$@")
    if ! actual=$(source_entry "$APT" trixie 2>"$WORK/err"); then
        fail "no entry: $(cat "$WORK/err")"
        return
    fi
    [ "$actual" = "$want" ] || fail "got\n$actual\nwanted\n$want"
    apt_reads "$actual" || fail "apt refuses the entry\n$actual\n$(cat "$WORK/apt/$ROW/out")"
    apt_targets | grep -qE "^deb [^ ]+ main ${uri%/}\$" \
        || fail "apt does not use a deb entry of $uri with main:\n$(apt_targets)$(cat "$WORK/apt-err")"
}

# The row holds no Debian entry: no output, a failure and the message that says so.
expect_none() {
    local actual
    if actual=$(source_entry "$APT" trixie 2>"$WORK/err"); then
        fail "gave an entry\n$actual"
        return
    fi
    [ -z "$actual" ] || fail "printed\n$actual"
    grep -q "error: no Debian entry .* $APT/sources.list .* to derive the trixie source entry from" "$WORK/err" \
        || fail "message: $(cat "$WORK/err")"
}

KEYRING=/usr/share/keyrings/debian-archive-keyring.gpg

row deb822-signed-by
put sources.list.d/debian.sources <<EOF
Types: deb
# http://snapshot.debian.org/archive/debian/20250520T000000Z
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: $KEYRING

Types: deb
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: $KEYRING
EOF
expect_entry http://deb.debian.org/debian "Signed-By: $KEYRING"

row deb822-security-first-lower-case-fields-no-signed-by
put sources.list.d/debian.sources <<EOF
types: deb
uris: https://deb.debian.org/debian-security/
suites: bookworm-security
components: main
signed-by: /etc/apt/keyrings/security.gpg

types: deb deb-src
uris: https://mirror.example/debian/
suites: bookworm
components: contrib main non-free-firmware
EOF
expect_entry https://mirror.example/debian/

row deb822-other-repository-first-in-file
put sources.list.d/all.sources <<EOF
Types: deb
URIs: https://download.docker.com/linux/debian
Suites: bookworm
Components: stable
Signed-By: /etc/apt/keyrings/docker.gpg

Types: deb
URIs: https://packages.cloud.google.com/apt
Suites: cloud-sdk
Components: main
Signed-By: /usr/share/keyrings/cloud.google.gpg

Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: $KEYRING
EOF
expect_entry http://deb.debian.org/debian "Signed-By: $KEYRING"

# A stanza ends with its file, blank line or not.
row deb822-files-without-closing-blank-line
printf 'Types: deb\nURIs: http://deb.debian.org/debian\nSuites: bookworm\nComponents: main\nSigned-By: %s' "$KEYRING" \
    | put sources.list.d/debian.sources
printf 'Types: deb\nURIs: https://download.docker.com/linux/debian\nSuites: bookworm\nComponents: stable\n' \
    | put sources.list.d/docker.sources
expect_entry http://deb.debian.org/debian "Signed-By: $KEYRING"

row deb822-disabled-source-only-and-commented-stanzas
put sources.list.d/debian.sources <<EOF
Types: deb
URIs: http://old-mirror.example/debian
Suites: bookworm
Components: main
Enabled: no

Types: deb-src
URIs: http://src-mirror.example/debian
Suites: bookworm
Components: main

# Types: deb
# URIs: http://commented.example/debian
# Suites: bookworm
# Components: main


Types: deb
URIs: http://other.example/pool http://mirror.example/debian
Suites: bookworm
Components: main
Trusted: yes
Check-Valid-Until: no
EOF
expect_entry http://mirror.example/debian "Trusted: yes" "Check-Valid-Until: no"

row deb822-embedded-key
put sources.list.d/debian.sources <<'EOF'
Types: deb
URIs: https://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mDMEYCQjIxYJKwYBBAHaRw8BAQdAD/P5Nvvnvk66SxBBHDbhRml9ORg1WV5CvzKY
 =IE0r
 -----END PGP PUBLIC KEY BLOCK-----
Architectures: amd64
EOF
expect_entry https://deb.debian.org/debian "Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mDMEYCQjIxYJKwYBBAHaRw8BAQdAD/P5Nvvnvk66SxBBHDbhRml9ORg1WV5CvzKY
 =IE0r
 -----END PGP PUBLIC KEY BLOCK-----"

# As the Debian installer writes it (netinst, network mirror chosen): no options at all.
row one-line-as-installed
put sources.list <<'EOF'
#deb cdrom:[Debian GNU/Linux 12.5.0 _Bookworm_ - Official amd64 NETINST with firmware 20240210-11:27]/ bookworm contrib main non-free-firmware

deb-src http://ftp.de.debian.org/debian/ bookworm main non-free-firmware
deb http://security.debian.org/debian-security bookworm-security main non-free-firmware
deb-src http://security.debian.org/debian-security bookworm-security main non-free-firmware
deb http://ftp.de.debian.org/debian/ bookworm main non-free-firmware

# bookworm-updates, to get updates before a point release is made;
# see https://www.debian.org/doc/manuals/debian-reference/ch02.en.html#_updating_a_debian_system
deb http://ftp.de.debian.org/debian/ bookworm-updates main non-free-firmware
EOF
expect_entry http://ftp.de.debian.org/debian/

# Installed from a DVD: the first entry is the disc, whose name holds blanks and brackets.
row one-line-cdrom-first-signed-by
put sources.list <<EOF
deb cdrom:[Debian GNU/Linux 12.5.0 _Bookworm_ - Official amd64 DVD Binary-1 with firmware 20240210-11:28]/ bookworm contrib main
deb [signed-by=$KEYRING] http://deb.debian.org/debian bookworm main
deb [signed-by=$KEYRING] http://deb.debian.org/debian bookworm-updates main
EOF
expect_entry http://deb.debian.org/debian "Signed-By: $KEYRING"

row one-line-arch-and-two-keyrings
put sources.list <<'EOF'
deb [ arch=amd64,i386 signed-by=/usr/share/keyrings/a.gpg,/etc/apt/keyrings/b.gpg lang=none ] https://mirror.example/debian bookworm main contrib
EOF
expect_entry https://mirror.example/debian "Signed-By: /usr/share/keyrings/a.gpg /etc/apt/keyrings/b.gpg"

row one-line-snapshot-trust-options
put sources.list <<'EOF'
deb [check-valid-until=no trusted=yes] http://snapshot.debian.org/archive/debian-security/20250520T000000Z bookworm-security main
deb [check-valid-until=no trusted=yes] http://snapshot.debian.org/archive/debian/20250520T000000Z bookworm main
EOF
expect_entry http://snapshot.debian.org/archive/debian/20250520T000000Z "Trusted: yes" "Check-Valid-Until: no"

row one-line-comments
put sources.list <<'EOF'
# deb http://commented.example/debian bookworm main
    #deb [trusted=yes] http://indented-comment.example/debian bookworm main
deb http://mirror.example/debian bookworm main # [signed-by=/in/a/comment.gpg]
EOF
expect_entry http://mirror.example/debian

row one-line-other-repositories-first
put sources.list <<'EOF'
deb [arch=amd64 signed-by=/etc/apt/keyrings/docker.gpg] https://download.docker.com/linux/debian bookworm stable # Docker, not the main archive
deb [signed-by=/usr/share/keyrings/cloud.google.gpg] https://packages.cloud.google.com/apt cloud-sdk main
deb [signed-by=/usr/share/keyrings/nodesource.gpg] https://deb.nodesource.com/node_20.x nodistro main
deb http://deb.debian.org/debian-security bookworm-security main
deb http://deb.debian.org/debian bookworm main
EOF
expect_entry http://deb.debian.org/debian

row one-line-list-file-and-disabled-files
put sources.list <<'EOF'
# See sources.list.d
EOF
put sources.list.d/a-disabled.sources.disabled-by-farm <<'EOF'
Types: deb
URIs: http://disabled.example/debian
Suites: bookworm
Components: main
EOF
put sources.list.d/b-old.list.save <<'EOF'
deb http://saved.example/debian bookworm main
EOF
put sources.list.d/debian.list <<EOF
deb [signed-by=$KEYRING] http://deb.debian.org/debian bookworm main
EOF
expect_entry http://deb.debian.org/debian "Signed-By: $KEYRING"

# apt reads "Enabled" as a boolean: these are all "no"; an unknown word is not.
row deb822-enabled-false-zero-off
for enabled in false 0 Off without sometimes; do
    printf 'Types: deb\nURIs: http://%s.example/debian\nSuites: bookworm\nComponents: main\nEnabled: %s\n' \
        "$enabled" "$enabled"
    [ "$enabled" = sometimes ] && printf 'Signed-By: %s\n' "$KEYRING"
    echo
done | put sources.list.d/debian.sources
expect_entry http://sometimes.example/debian "Signed-By: $KEYRING"

# apt skips names with other characters than letters, digits, "_", "-" and ".", and names
# starting with "."; it reads the rest in byte order (upper case first).
row file-names-apt-skips-and-its-order
put "sources.list.d/0 old mirror.list" <<'EOF'
deb http://blank-in-name.example/debian bookworm main
EOF
put sources.list.d/0debian@old.sources <<'EOF'
Types: deb
URIs: http://at-in-name.example/debian
Suites: bookworm
Components: main
EOF
put sources.list.d/.0hidden.list <<'EOF'
deb http://hidden.example/debian bookworm main
EOF
put sources.list.d/alpha.list <<'EOF'
deb http://lower-case.example/debian bookworm main
EOF
put sources.list.d/Zeta.list <<'EOF'
deb http://upper-case.example/debian bookworm main
EOF
expect_entry http://upper-case.example/debian

# A line of blanks goes on with the field before it; only an empty line ends a stanza.
row deb822-line-of-blanks-inside-a-stanza
printf 'Types: deb\nURIs: http://deb.debian.org/debian\n \t\nSuites: bookworm\nComponents: main\nSigned-By: %s\n   \nArchitectures: amd64\n' \
    "$KEYRING" | put sources.list.d/debian.sources
expect_entry http://deb.debian.org/debian "Signed-By: $KEYRING"

row both-forms
put sources.list <<'EOF'
deb http://one-line.example/debian bookworm main
EOF
put sources.list.d/debian.sources <<EOF
Types: deb
URIs: http://deb822.example/debian
Suites: bookworm
Components: main
Signed-By: $KEYRING
EOF
expect_entry http://one-line.example/debian

row source-only
put sources.list <<'EOF'
deb-src http://deb.debian.org/debian bookworm main
EOF
expect_none

row only-other-and-disabled-entries
put sources.list <<'EOF'
# deb http://deb.debian.org/debian bookworm main
deb https://download.docker.com/linux/debian bookworm stable
deb http://security.debian.org/debian-security bookworm-security main
EOF
put sources.list.d/debian.sources.disabled-by-farm <<'EOF'
Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
EOF
expect_none

row no-sources-at-all
expect_none

# ---- the entry kept or not: add_source_suite on the row's apt directory ----

as_root() { "$@"; }
OTHER_KEYRING=/etc/apt/keyrings/other-archive-keyring.gpg
BOOKWORM="Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: $KEYRING"
DERIVED="Types: deb-src
URIs: http://deb.debian.org/debian
Suites: trixie
Components: main
Signed-By: $KEYRING"

# Runs add_source_suite on the row; its exit code, and its messages in $WORK/err.
add_suite() {
    APT_DIR=$APT SOURCE_LIST=$APT/sources.list.d/launcher-trixie-src.sources
    (add_source_suite) 2>"$WORK/err"
}
# After every run apt still reads the row's sources, and our file holds exactly $1 (none: "").
expect_sources() {
    apt_targets >/dev/null
    [ -s "$WORK/apt-err" ] && grep -q '^E:' "$WORK/apt-err" && fail "apt refuses the sources:\n$(cat "$WORK/apt-err")"
    local actual=
    [ -f "$SOURCE_LIST" ] && actual=$(cat "$SOURCE_LIST")
    [ "$actual" = "$1" ] || fail "our file holds\n$actual\nwanted\n$1"
}
expect_message() {
    grep -q -- "$1" "$WORK/err" || fail "no message '$1' in:\n$(cat "$WORK/err")"
}

row adds-the-entry-apt-reads
printf '%s\n' "$BOOKWORM" | put sources.list.d/debian.sources
add_suite || fail "exit code $?: $(cat "$WORK/err")"
expect_sources "$DERIVED"
expect_message "adding $SOURCE_LIST"

row keeps-the-entry-apt-reads
printf '%s\n' "$BOOKWORM" | put sources.list.d/debian.sources
printf '%s\n' "$DERIVED" | put sources.list.d/launcher-trixie-src.sources
add_suite || fail "exit code $?: $(cat "$WORK/err")"
expect_sources "$DERIVED"
[ -s "$WORK/err" ] && fail "messages: $(cat "$WORK/err")"

# The suite's sources are reachable already: a deb-src entry of the archive for trixie with main.
row adds-nothing-when-trixie-sources-are-there
printf 'Types: deb deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm trixie\nComponents: main\nSigned-By: %s\n' \
    "$OTHER_KEYRING" | put sources.list.d/debian.sources
add_suite || fail "exit code $?: $(cat "$WORK/err")"
expect_sources ""
expect_message "already hold a deb-src entry for trixie; adding none"

# A trixie entry for the same mirror with another keyring: apt would refuse every command.
row conflicting-keyring-stops-with-apt-working
printf '%s\n' "$BOOKWORM" | put sources.list.d/debian.sources
printf 'deb [signed-by=%s] http://deb.debian.org/debian trixie main\n' "$OTHER_KEYRING" | put sources.list.d/trixie.list
add_suite && fail "succeeded"
expect_sources ""
expect_message "error: apt refuses the trixie source entry .*none was added: Conflicting values set for option Signed-By"

# The same machine with the file an earlier bootstrap left: removed, then the same stop.
row refused-file-of-an-earlier-run-is-removed
printf '%s\n' "$BOOKWORM" | put sources.list.d/debian.sources
printf 'deb [signed-by=%s] http://deb.debian.org/debian trixie main\n' "$OTHER_KEYRING" | put sources.list.d/trixie.list
printf '%s\n' "$DERIVED" | put sources.list.d/launcher-trixie-src.sources
add_suite && fail "succeeded"
expect_sources ""
expect_message "removing $SOURCE_LIST, which apt refuses: Conflicting values set for option Signed-By"
expect_message "error: apt refuses the trixie source entry"

# A refused file whose entry, derived again, apt reads: replaced.
row refused-file-is-derived-again
printf 'Types: deb\nURIs: http://deb.debian.org/debian\nSuites: bookworm trixie\nComponents: main\nSigned-By: %s\n' \
    "$KEYRING" | put sources.list.d/debian.sources
printf '%s\n' "${DERIVED/$KEYRING/$OTHER_KEYRING}" | put sources.list.d/launcher-trixie-src.sources
add_suite || fail "exit code $?: $(cat "$WORK/err")"
expect_sources "$DERIVED"
expect_message "removing $SOURCE_LIST, which apt refuses"

if [ "$FAILURES" -gt 0 ]; then
    echo "$FAILURES row(s) failed" >&2
    exit 1
fi
echo "every row gives the expected entry, and apt reads every source file left"

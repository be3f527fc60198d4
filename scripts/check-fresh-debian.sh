#!/usr/bin/env bash
# Runs the README's two commands as a new user meets them: on a fresh Debian root made with
# debootstrap (minbase plus git, the installer's one-line sources.list with this machine's Debian
# mirror, /proc, /sys and /dev bound), in a clone of the repository made inside it, as root, with
# the caller's LANG and LC_* settings:
# `bash scripts/test.sh`, then `bash scripts/demo.sh`. Reports each command's time, closing line
# and test count, and the warnings the compilers gave on the project's own code; exits non-zero
# when either command fails. The root is unmounted on every exit, and removed after a run that
# passed.
#
#   bash scripts/check-fresh-debian.sh 12     # or 13
#
# LAUNCHER_FRESH_ROOTS  folder of the roots and their logs, outside the repository
#                       (default /var/tmp/launcher-fresh-debian)
# LAUNCHER_FRESH_REPO   the repository to clone (default: the one this script lives in)
# LAUNCHER_FRESH_REV    what of it to clone: a ref, committed work only (default HEAD)
# LAUNCHER_FRESH_KEEP   1 keeps the root of a run that passed too
#
# Needs root and the network; installs debootstrap when it is missing. Each run installs the
# toolchain and builds the libraries from source inside the root: it takes a while.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

say() { echo "check-fresh-debian: $*" >&2; }
die() { say "error: $*"; exit 2; }

case ${1:-} in
    12) suite=bookworm ;;
    13) suite=trixie ;;
    *) die "usage: check-fresh-debian.sh 12|13" ;;
esac
release=$1
[ "$(id -u)" = 0 ] || die "needs root (debootstrap, chroot, mounts)"

roots=$(realpath -m -- "${LAUNCHER_FRESH_ROOTS:-/var/tmp/launcher-fresh-debian}")
repo=$(realpath -m -- "${LAUNCHER_FRESH_REPO:-$here}")
rev=${LAUNCHER_FRESH_REV:-HEAD}
case $roots/ in "$repo"/*) die "the roots folder $roots lies inside the repository $repo" ;; esac
commit=$(git -C "$repo" rev-parse --verify --short "$rev^{commit}") || die "no commit $rev in $repo"

# The first entry apt reads of the archive $1 (debian or debian-security), or of a snapshot of it.
apt_mirror() {
    # shellcheck disable=SC2016
    apt-get indextargets --format '$(TARGET_OF) $(REPO_URI)' 2>/dev/null \
        | awk -v archive="$1" '$1 == "deb" && ($2 ~ "/" archive "/$" || $2 ~ "/archive/" archive "/[0-9]+T[0-9]+Z/$") { print $2; exit }'
}
mirror=$(apt_mirror debian)
[ -n "$mirror" ] || die "apt on this machine reads no Debian archive entry (a deb entry for .../debian/) to take the mirror from"
security=$(apt_mirror debian-security)
security=${security:-http://security.debian.org/debian-security}

if ! command -v debootstrap >/dev/null; then
    say "installing debootstrap"
    if ! { apt-get update -qq >&2 && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >&2; }; then
        die "cannot install debootstrap"
    fi
fi
# debian-archive-keyring holds the keys of the current and the next release; naming the keyring
# makes debootstrap refuse a Release file it cannot verify instead of going on unchecked.
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
[ -f "$keyring" ] || die "no $keyring (package debian-archive-keyring)"

mkdir -p "$roots"
root=$roots/debian$release-$(date -u +%Y%m%dT%H%M%SZ)-$$
passed=0

# Processes still running inside the root (a Wine server waits a while after its last client).
stop_processes_in_root() {
    local pid pids=() attempt
    for attempt in 1 2 3 4 5 6 7 8 9 10 11; do
        pids=()
        for pid in /proc/[0-9]*; do
            [ "$(readlink "$pid/root" 2>/dev/null)" = "$root" ] && pids+=("${pid#/proc/}")
        done
        [ ${#pids[@]} -eq 0 ] && return
        if [ "$attempt" = 11 ]; then kill -KILL "${pids[@]}" 2>/dev/null || true; else kill -TERM "${pids[@]}" 2>/dev/null || true; fi
        sleep 1
    done
}

mounts_under_root() { findmnt -rn -o TARGET | grep -F "$root/" || true; }

cleanup() {
    local status=$?
    [ -d "$root" ] || exit "$status"
    stop_processes_in_root
    local dir
    for dir in dev sys proc; do
        mountpoint -q "$root/$dir" || continue
        umount -R "$root/$dir" 2>/dev/null || umount -R -l "$root/$dir" || true
    done
    if [ -n "$(mounts_under_root)" ]; then
        say "still mounted, left in place: $(mounts_under_root | tr '\n' ' ')"
    elif [ "$passed" = 1 ] && [ "${LAUNCHER_FRESH_KEEP:-0}" != 1 ]; then
        rm -rf --one-file-system "$root"
    else
        say "root kept: $root"
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The caller's locale settings go in as a login over ssh passes them on (Debian's sshd accepts LANG
# and LC_*), whether or not the root has that locale.
mapfile -t locale_settings < <(env | grep -E '^(LANG|LC_[A-Z_]+)=' || true)
started=$SECONDS
say "Debian $release ($suite) from $mirror, commit $commit of $repo, in $root${locale_settings[*]:+, with ${locale_settings[*]}}"
debootstrap --variant=minbase --include=git --keyring="$keyring" "$suite" "$root" "$mirror" >"$root.debootstrap.log" 2>&1 \
    || { tail -n 20 "$root.debootstrap.log" >&2; die "debootstrap failed (log $root.debootstrap.log)"; }

# What the installer writes, in its one-line form, for a network mirror.
cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror $suite main non-free-firmware
deb-src $mirror $suite main non-free-firmware

deb $security $suite-security main non-free-firmware
deb-src $security $suite-security main non-free-firmware

# $suite-updates, to get updates before a point release is made;
# see https://www.debian.org/doc/manuals/debian-reference/ch02.en.html#_updates_and_backports
deb $mirror $suite-updates main non-free-firmware
deb-src $mirror $suite-updates main non-free-firmware
EOF
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
for dir in proc sys dev; do
    mount --rbind "/$dir" "$root/$dir"
    # Unmounting below the root's copy must not reach the machine's own mounts.
    mount --make-rslave "$root/$dir"
done

in_root() {
    chroot "$root" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" "${locale_settings[@]}" \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin /bin/bash -c "$1" </dev/null
}
git -C "$repo" bundle create "$root/root/launcher.bundle" "$rev" >/dev/null 2>&1 \
    || die "cannot bundle $rev of $repo (a ref is needed, for example HEAD or a branch name)"
in_root 'git -c init.defaultBranch=main -c advice.detachedHead=false clone -q /root/launcher.bundle /root/launcher && rm /root/launcher.bundle' \
    || die "cannot clone the repository inside the root"
say "root ready after $((SECONDS - started))s"

minutes() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }
# Warnings the compilers gave on files of the clone (the libraries' builds are not counted).
project_warnings() { grep -E '^/root/launcher/[^ :]+:[0-9]+:[0-9]+: warning:' "$1" || true; }

# Runs one README command in the clone; its output goes to $root.<name>.log.
failed=()
run_command() {
    local name=$1 command=$2 log=$root.$1.log start=$SECONDS status=0
    say "$command (log $log)"
    in_root "cd /root/launcher && $command" >"$log" 2>&1 || status=$?
    local closing tests warnings
    closing=$(grep -v '^[[:space:]]*$' "$log" | tail -n1)
    tests=$(grep -Eo '[0-9]+ tests failed out of [0-9]+' "$log" | tail -n1 || true)
    warnings=$(project_warnings "$log")
    say "$command: exit $status after $(minutes $((SECONDS - start))), closing line \"$closing\""
    [ -n "$tests" ] && say "  tests: ${tests##* } ($tests, $(grep -c ' (Skipped)$' "$log") skipped)"
    grep -E '^fuzz: (OK|FAILED)' "$log" | sed 's/^/  /' >&2 || true
    if [ -n "$warnings" ]; then
        say "  warnings on the project's own code: $(grep -c . <<<"$warnings")"
        sort -u <<<"$warnings" | while read -r warning; do echo "    $warning"; done >&2
    else
        say "  warnings on the project's own code: 0"
    fi
    [ "$status" = 0 ] || failed+=("$name")
}
run_command test 'bash scripts/test.sh'
run_command demo 'bash scripts/demo.sh'

say "Debian $release, commit $commit, $(minutes $((SECONDS - started))) in all"
if [ ${#failed[@]} -eq 0 ]; then
    passed=1
    echo "check-fresh-debian: OK (Debian $release)"
else
    echo "check-fresh-debian: FAILED (Debian $release): ${failed[*]}"
    exit 1
fi

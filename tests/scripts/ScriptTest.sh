# Sourced by the host-side tests of the scripts: the repository root, a work folder removed at
# exit, failures counted by fail, and finish for the closing line.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
FAILURES=0
fail() { printf 'FAIL: %b\n' "$*" >&2; FAILURES=$((FAILURES + 1)); }
# Exits 1 after any failure; otherwise prints the closing line $1.
finish() {
    [ "$FAILURES" -eq 0 ] || exit 1
    echo "$1"
}

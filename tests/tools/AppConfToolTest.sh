#!/usr/bin/env bash
# Checks appconf.exe (run under Wine) against the OpenSSL command line on the host, which is an
# independent implementation of the file format: signature, IV, AES-256-CBC with PKCS#7.
#
# usage: AppConfToolTest.sh CASE TOOL KEY_DIR CONFIGURED_PUBLIC_KEY EMULATOR...
#   CASE                   one of the functions below
#   TOOL                   path of appconf.exe
#   KEY_DIR                folder with the development key pair
#   CONFIGURED_PUBLIC_KEY  the public key PEM the build embedded
#   EMULATOR...            the command that runs a Windows program (wine-run.sh and its prefix)
set -uo pipefail

CASE=$1 TOOL=$2 KEY_DIR=$3 CONFIGURED_PUBLIC_KEY=$4
shift 4
EMULATOR=("$@")
PRIVATE_KEY=$KEY_DIR/app-config-private.pem
PUBLIC_KEY=$KEY_DIR/app-config-public.pem
AES_KEY_TEXT="Rw7mT2xq9LpZ4vKc8NbY1sHd6JfG3aUe0QiW5oXrEtM="

command -v openssl >/dev/null || { echo "openssl is not installed" >&2; exit 1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
FAILURES=0

fail() { echo "FAIL: $*" >&2; FAILURES=$((FAILURES + 1)); }
hex() { od -An -v -tx1 | tr -d ' \n'; }
AES_KEY_HEX=$(printf '%s' "$AES_KEY_TEXT" | base64 -d | hex)

# Runs the tool with stdin closed; stdout and stderr go to $WORK/stdout and $WORK/stderr.
# Host paths are passed as Wine sees them (drive Z: is the root).
appconf() {
    "${EMULATOR[@]}" "$TOOL" "$@" </dev/null >"$WORK/stdout" 2>"$WORK/stderr"
}
win() { echo "Z:$1"; }

# Seals like the program's producers do, with OpenSSL only: sig(IV || ciphertext) || IV || ciphertext.
openssl_seal() {
    local plaintext=$1 output=$2 private_key=$3 iv
    iv=$(openssl rand -hex 16)
    printf '%s' "$iv" | xxd_reverse >"$WORK/iv.bin"
    openssl enc -aes-256-cbc -K "$AES_KEY_HEX" -iv "$iv" -in "$plaintext" -out "$WORK/ct.bin" || return 1
    cat "$WORK/iv.bin" "$WORK/ct.bin" >"$WORK/signed.bin"
    openssl dgst -sha256 -sign "$private_key" -out "$WORK/sig.bin" "$WORK/signed.bin" || return 1
    cat "$WORK/sig.bin" "$WORK/signed.bin" >"$output"
}
# Hex text to bytes without xxd.
xxd_reverse() { sed 's/../\\x&/g' | xargs -0 printf '%b'; }

# Verifies and decrypts with OpenSSL only; prints the plaintext.
openssl_open() {
    local file=$1 public_key=$2
    head -c 256 "$file" >"$WORK/o-sig.bin"
    tail -c +257 "$file" >"$WORK/o-signed.bin"
    openssl dgst -sha256 -verify "$public_key" -signature "$WORK/o-sig.bin" "$WORK/o-signed.bin" >/dev/null || return 1
    tail -c +273 "$file" | openssl enc -d -aes-256-cbc -K "$AES_KEY_HEX" -iv "$(head -c 16 "$WORK/o-signed.bin" | hex)"
}

# Configurations with what tends to break byte-exact handling: CRLF, non-ASCII UTF-8, a size that
# fills whole blocks, and one of many blocks.
make_inputs() {
    printf '{"App":{"Product":"ZEV","Region":"eu"}}' >"$WORK/small.json"
    printf '{\r\n  "App": {"Channel": "Kanal \xc3\xbc\xe2\x82\xac"},\r\n  "FE": {}\r\n}\r\n' >"$WORK/crlf.json"
    printf '{"App":{"Region":"abcdefghijk"}}' >"$WORK/block.json" # 32 bytes: a whole block of padding
    { printf '{"Box":{"Items":"'; head -c 150000 /dev/zero | tr '\0' 'x'; printf '"}}'; } >"$WORK/large.json"
    INPUTS=(small crlf block large)
}

OpenSslSealedFileOpens() {
    make_inputs
    local name
    for name in "${INPUTS[@]}"; do
        openssl_seal "$WORK/$name.json" "$WORK/$name.dat" "$PRIVATE_KEY" || { fail "openssl cannot seal $name"; continue; }
        appconf open "$(win "$WORK/$name.dat")" --public-key "$(win "$PUBLIC_KEY")" \
            && cmp -s "$WORK/stdout" "$WORK/$name.json" || fail "$name: tool output differs from the sealed text ($(cat "$WORK/stderr"))"
        appconf open "$(win "$WORK/$name.dat")" --public-key "$(win "$PUBLIC_KEY")" --out "$(win "$WORK/$name.out")" \
            && cmp -s "$WORK/$name.out" "$WORK/$name.json" || fail "$name: --out file differs from the sealed text"
        if cmp -s "$PUBLIC_KEY" "$CONFIGURED_PUBLIC_KEY"; then
            appconf open "$(win "$WORK/$name.dat")" && cmp -s "$WORK/stdout" "$WORK/$name.json" \
                || fail "$name: the built-in key does not open a file signed with the development key"
        fi
    done
    # A file signed with a key of its own is refused by the built-in key.
    openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$WORK/other.pem" 2>/dev/null
    openssl_seal "$WORK/small.json" "$WORK/other.dat" "$WORK/other.pem"
    appconf open "$(win "$WORK/other.dat")" && fail "a file signed with a foreign key was opened"
    grep -q "does not verify" "$WORK/stderr" || fail "foreign key: unexpected message: $(cat "$WORK/stderr")"
}

ToolSealedFileVerifiesWithOpenSsl() {
    make_inputs
    local name size expected
    for name in "${INPUTS[@]}"; do
        appconf seal "$(win "$WORK/$name.json")" "$(win "$WORK/$name.dat")" --private-key "$(win "$PRIVATE_KEY")" \
            || { fail "$name: seal failed: $(cat "$WORK/stderr")"; continue; }
        size=$(stat -c %s "$WORK/$name.json")
        expected=$((272 + (size / 16 + 1) * 16))
        [ "$(stat -c %s "$WORK/$name.dat")" = "$expected" ] || fail "$name: sealed size is not $expected"
        openssl_open "$WORK/$name.dat" "$PUBLIC_KEY" >"$WORK/$name.out" || fail "$name: openssl rejects the sealed file"
        cmp -s "$WORK/$name.out" "$WORK/$name.json" || fail "$name: openssl decrypts other text"
    done
    # A fresh IV each time: two seals of one text differ from offset 256 on.
    appconf seal "$(win "$WORK/small.json")" "$(win "$WORK/again.dat")" --private-key "$(win "$PRIVATE_KEY")"
    [ "$(tail -c +257 "$WORK/again.dat" | hex)" != "$(tail -c +257 "$WORK/small.dat" | hex)" ] \
        || fail "two seals of the same text are identical"
}

RoundTrip() {
    make_inputs
    local name
    for name in "${INPUTS[@]}"; do
        appconf seal "$(win "$WORK/$name.json")" "$(win "$WORK/$name.dat")" --private-key "$(win "$PRIVATE_KEY")" \
            && appconf open "$(win "$WORK/$name.dat")" --public-key "$(win "$PUBLIC_KEY")" \
            && cmp -s "$WORK/stdout" "$WORK/$name.json" || fail "$name: round trip changed the text ($(cat "$WORK/stderr"))"
    done
    # Sealing over an existing file replaces it and leaves no temporary file.
    appconf seal "$(win "$WORK/crlf.json")" "$(win "$WORK/small.dat")" --private-key "$(win "$PRIVATE_KEY")" \
        && appconf open "$(win "$WORK/small.dat")" --public-key "$(win "$PUBLIC_KEY")" \
        && cmp -s "$WORK/stdout" "$WORK/crlf.json" || fail "sealing over an existing file did not replace it"
    ls "$WORK" | grep -q '\.tmp$' && fail "a temporary file was left behind"
    return 0
}

# Each failure: exit code 1, a message naming the problem, no output file, no temporary file.
FailuresLeaveNoOutput() {
    make_inputs
    local seal_key=(--private-key "$(win "$PRIVATE_KEY")")
    printf 'not json' >"$WORK/text.json"
    printf '[1,2]' >"$WORK/array.json"
    printf '{"a":1} // comment' >"$WORK/comment.json"
    { printf '{"Box":{"Items":"'; head -c 524300 /dev/zero | tr '\0' 'x'; printf '"}}'; } >"$WORK/huge.json"
    openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out "$WORK/rsa1024.pem" 2>/dev/null
    openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$WORK/other.pem" 2>/dev/null
    openssl pkey -in "$WORK/other.pem" -pubout -out "$WORK/other-public.pem"
    openssl_seal "$WORK/small.json" "$WORK/good.dat" "$PRIVATE_KEY"
    # Changed bytes: the first IV byte, the last ciphertext byte, a signature byte; and a short file.
    # Each byte is inverted, so it changes whatever it held (a fixed value would leave one file in 256
    # unchanged).
    flip() {
        local byte
        cp "$WORK/good.dat" "$2"
        byte=$(od -An -tu1 -j "$1" -N1 "$2" | tr -d ' ')
        printf "\\x$(printf '%02x' $((byte ^ 0xff)))" | dd of="$2" bs=1 seek="$1" conv=notrunc status=none
    }
    flip 256 "$WORK/iv-changed.dat"
    flip $(($(stat -c %s "$WORK/good.dat") - 1)) "$WORK/tail-changed.dat"
    flip 7 "$WORK/signature-changed.dat"
    head -c 272 "$WORK/good.dat" >"$WORK/short.dat"
    # Signed correctly but with one byte of ciphertext: the signature holds, decryption cannot.
    head -c 16 /dev/urandom >"$WORK/odd-signed.bin"; printf 'x' >>"$WORK/odd-signed.bin"
    openssl dgst -sha256 -sign "$PRIVATE_KEY" -out "$WORK/odd-sig.bin" "$WORK/odd-signed.bin"
    cat "$WORK/odd-sig.bin" "$WORK/odd-signed.bin" >"$WORK/odd.dat"

    # message fragment | arguments (OUT stands for the output path)
    local cases=(
        "no configuration file|seal $(win "$WORK/missing.json") OUT ${seal_key[*]}"
        "is not a JSON object|seal $(win "$WORK/text.json") OUT ${seal_key[*]}"
        "is not a JSON object|seal $(win "$WORK/array.json") OUT ${seal_key[*]}"
        "is not a JSON object|seal $(win "$WORK/comment.json") OUT ${seal_key[*]}"
        "is too large|seal $(win "$WORK/huge.json") OUT ${seal_key[*]}"
        "no private key file|seal $(win "$WORK/small.json") OUT --private-key $(win "$WORK/missing.pem")"
        "cannot sign|seal $(win "$WORK/small.json") OUT --private-key $(win "$PUBLIC_KEY")"
        "cannot sign|seal $(win "$WORK/small.json") OUT --private-key $(win "$WORK/rsa1024.pem")"
        "cannot write|seal $(win "$WORK/small.json") $(win "$WORK/no-such-dir/app.conf.dat") ${seal_key[*]}"
        "no configuration file|open $(win "$WORK/missing.dat") --out OUT"
        "bytes; a configuration file has|open $(win "$WORK/short.dat") --out OUT"
        "does not verify|open $(win "$WORK/iv-changed.dat") --public-key $(win "$PUBLIC_KEY") --out OUT"
        "does not verify|open $(win "$WORK/tail-changed.dat") --public-key $(win "$PUBLIC_KEY") --out OUT"
        "does not verify|open $(win "$WORK/signature-changed.dat") --public-key $(win "$PUBLIC_KEY") --out OUT"
        "does not verify|open $(win "$WORK/good.dat") --public-key $(win "$WORK/other-public.pem") --out OUT"
        "is not an RSA public key|open $(win "$WORK/good.dat") --public-key $(win "$PRIVATE_KEY") --out OUT"
        "cannot be decrypted|open $(win "$WORK/odd.dat") --public-key $(win "$PUBLIC_KEY") --out OUT"
    )
    local entry message args status
    for entry in "${cases[@]}"; do
        message=${entry%%|*}
        args=${entry#*|}
        rm -f "$WORK/out"
        # shellcheck disable=SC2086 # the arguments hold no blanks
        appconf ${args//OUT/$(win "$WORK/out")}
        status=$?
        [ $status = 1 ] || fail "[$args]: exit code $status, not 1"
        grep -qF "$message" "$WORK/stderr" || fail "[$args]: message lacks '$message': $(cat "$WORK/stderr")"
        [ -e "$WORK/out" ] && fail "[$args]: an output file was written"
    done
    ls "$WORK" "$WORK"/no-such-dir 2>/dev/null | grep -q '\.tmp$' && fail "a temporary file was left behind"

    # A failed seal leaves an existing output as it was.
    cp "$WORK/good.dat" "$WORK/kept.dat"
    appconf seal "$(win "$WORK/text.json")" "$(win "$WORK/kept.dat")" "${seal_key[@]}"
    cmp -s "$WORK/kept.dat" "$WORK/good.dat" || fail "a failed seal changed the existing output"

    appconf frobnicate
    [ $? = 2 ] || fail "an unknown command is not a usage error"
    appconf open "$(win "$WORK/good.dat")" --unknown x
    [ $? = 2 ] || fail "an unknown option is not a usage error"
    return 0
}

"$CASE"
[ $FAILURES = 0 ] || { echo "$FAILURES failure(s) in $CASE" >&2; exit 1; }
echo "$CASE passed"

#!/bin/sh
# Writes the package reader fuzzer's seed corpus into tests/fuzz/corpus/: good
# packages with tiny payloads and one file for each way a package can be
# malformed, some behind enough leading bytes to pass the trailer window.
# Each seed is the fuzzer's three-byte header (count of leading bytes, their
# value) and the file's tail. Run it again only to change the seeds.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out="$here/corpus"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vontaro-corpus.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
rm -f "$out"/*
mkdir -p "$out"

# seed NAME LEADING_COUNT LEADING_BYTE_OCTAL: the tail comes from standard input.
seed() {
    hi=$(( $2 / 256 )); lo=$(( $2 % 256 ))
    {
        printf "\\$(printf %03o "$hi")\\$(printf %03o "$lo")\\$3"
        cat
    } >"$out/$1"
}

# A real payload: a bzip2'd tar archive holding a launcher, and an image with
# newlines in it.
mkdir "$scratch/product"
printf '#!/bin/sh\necho installed\n' >"$scratch/product/vontar"
chmod 0775 "$scratch/product/vontar"
(cd "$scratch/product" && tar cf - vontar) | bzip2 -9 >"$scratch/payload"
payload_size=$(wc -c <"$scratch/payload")
printf '\177ELF\001\001\001\000image\nwith\nnewlines\n' >"$scratch/image"

{ cat "$scratch/image" "$scratch/payload"; printf '\n%d\n' "$payload_size"; } | seed good-package 0 000
{ cat "$scratch/image" "$scratch/payload"; printf '\n%d\n' "$payload_size"; } | seed good-package-past-window 9000 170
{ cat "$scratch/payload"; printf '\n%d\n' "$payload_size"; } | seed good-package-after-newlines 12000 012
printf 'ABCDE\n5\n' | seed eight-byte-file 0 000
printf 'ABCDE\n5\r\n' | seed carriage-return 0 000
printf 'ABCDE\n \t 5\n' | seed blanks-before-size 0 000
printf 'ABCDE\n0005\n' | seed leading-zeros 0 000
printf 'ABCDEF\n\n6\n' | seed two-newlines 0 000
printf 'ABCDE\n50' | seed no-final-newline 0 000
printf '' | seed empty-file 0 000
printf 'no trailer at all' | seed no-newline 0 000
printf 'only the final newline\n' | seed only-final-newline 0 000
printf 'ABCDE\nsize\n' | seed no-size 0 000
printf 'ABCDE\n+\n' | seed sign-only 0 000
printf 'ABCDE\n-5\n' | seed negative-size 0 000
printf 'ABCDE\n6\n' | seed size-too-large 0 000
printf 'ABCDE\n99999999999999999999999\n' | seed size-beyond-64-bits 0 000
printf 'ABCDE\n0\n' | seed empty-payload 0 000
# The leading newline one byte before the window: no trailer in it.
{ printf '\n'; head -c 8191 /dev/zero | tr '\0' ' '; } | seed newline-outside-window 100 141
# A file of exactly the window's size whose trailer fills it.
{ printf '\n'; head -c 8189 /dev/zero | tr '\0' ' '; printf '1\n'; } | seed trailer-fills-window 1 101

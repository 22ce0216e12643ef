#!/bin/sh
# mkpackage benchmark: making and checking a package of a 210 MB product with
# this tree's mkpackage against another one (an older build), alternating
# the two, RUNS rounds (default 7); prints the best and the median of each
# side for making and for checking.
#
#   sh bench/mkpackage.sh BUILD_DIR OTHER_MKPACKAGE      # RUNS=n rounds
#
# BUILD_DIR (with mkpackage and installer built) is the new side; the other
# mkpackage packages the same installer image and product.
set -eu

build=$(cd "$1" && pwd)
other=$2
runs=${RUNS:-7}

work=$(mktemp -d "${TMPDIR:-/tmp}/vontaro-mkpackage-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

. "$(dirname "$0")/timing.sh"

# The extraction benchmark's product: 146 MB of number text and 64 MB of
# hexadecimal noise (AES-CTR over zeros), all deterministic.
product="$work/product"
mkdir -p "$product/data"
printf '#!/bin/sh\necho "installed in $(pwd)"\n' >"$product/vontar"
chmod 0755 "$product/vontar"
echo "generating the product (about 210 MB of text)..."
seq 1 17500000 >"$product/data/numbers.txt"
head -c 31457280 /dev/zero |
    openssl enc -aes-128-ctr -nosalt -K 000102030405060708090a0b0c0d0e0f -iv 0 2>/dev/null |
    basenc --base16 -w 64 >"$product/data/digest.txt"

# One measured run: SIDE (new or other), what it does, the time it took.
measure() {  # SIDE TOOL
    start=$(now)
    SOURCE_DATE_EPOCH=1700000000 "$2" "$build/installer" "$product" "$work/$1.pkg"
    made=$(now)
    "$2" --check "$work/$1.pkg" >/dev/null
    checked=$(now)
    elapsed "$start" "$made" >>"$work/$1-make"
    elapsed "$made" "$checked" >>"$work/$1-check"
    echo "$1: make $(tail -n 1 "$work/$1-make")s, check $(tail -n 1 "$work/$1-check")s"
}

: >"$work/new-make"; : >"$work/new-check"; : >"$work/other-make"; : >"$work/other-check"
i=1
while [ "$i" -le "$runs" ]; do
    echo "round $i"
    # Alternate which side goes first, so that neither always runs after the other.
    if [ $((i % 2)) -eq 1 ]; then
        measure new "$build/mkpackage"; measure other "$other"
    else
        measure other "$other"; measure new "$build/mkpackage"
    fi
    i=$((i + 1))
done
echo
echo "payload: new $(($(stat -c %s "$work/new.pkg") - $(stat -c %s "$build/installer"))) bytes," \
    "other $(($(stat -c %s "$work/other.pkg") - $(stat -c %s "$build/installer"))) bytes (with the trailer)"
for what in make check; do
    echo "$what: new best $(smallest <"$work/new-$what")s (median $(median <"$work/new-$what")s)," \
        "other best $(smallest <"$work/other-$what")s (median $(median <"$work/other-$what")s)"
done

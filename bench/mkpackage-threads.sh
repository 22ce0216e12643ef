#!/bin/sh
# Parallel compression benchmark: mkpackage with 1 and 2 threads against the
# plain pipe "tar cf - | bzip2 -9" it replaces, with "tar cf - | lbzip2 -9"
# as a reference, and mkpackage --check against "bunzip2 | tar tf -", on a
# generated, fixed product of about 230 MB of text and binary. Wall time,
# processor time (user and system, children included) and peak memory, RUNS
# rounds (default 5) with the order of the sides turned round each round;
# prints the best and the median of each side, the sizes, and the load
# average seen.
#
#   sh bench/mkpackage-threads.sh BUILD_DIR      # RUNS=n rounds
#
# BUILD_DIR must hold mkpackage and installer; lbzip2 must be installed
# (deps/bench-packages.txt).
set -eu

build=$(cd "$1" && pwd)
runs=${RUNS:-5}
mkpackage="$build/mkpackage"
command -v lbzip2 >/dev/null || { echo "lbzip2 is not installed" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vontaro-threads-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

. "$(dirname "$0")/timing.sh"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f\n", a / b }'; }

# Deterministic pseudo-random bytes (AES in counter mode over zeros), KEY
# picks the sequence.
noise() {  # BYTES KEY
    head -c "$1" /dev/zero |
        openssl enc -aes-128-ctr -nosalt -K "$2" -iv 0 2>/dev/null
}

# The product, the same bytes on every machine: 69 MB of number text in one
# file and 47 MB of it in 1,200 files of 40 kB, 41 MB of hexadecimal noise
# text, 31 MB of incompressible noise, 36 MB of binary records with a
# structure (counters and small fields), and 8 MB of noise pages with runs of
# zeros between them, as programs and libraries have.
product="$work/product"
mkdir -p "$product/text" "$product/many" "$product/bin"
printf '#!/bin/sh\necho "installed in $(pwd)"\n' >"$product/vontar"
chmod 0755 "$product/vontar"
echo "generating the product..."
seq 1 9000000 >"$product/text/numbers.txt"
seq 20000000 26000000 | split -b 40000 -a 4 - "$product/many/part-"
noise 20971520 000102030405060708090a0b0c0d0e0f | basenc --base16 -w 64 >"$product/text/digest.txt"
noise 31457280 0f0e0d0c0b0a09080706050403020100 >"$product/bin/noise.bin"
perl -e 'for my $i (1 .. 3000000) { print pack("NnnN", $i, $i % 977, $i % 13, $i * 2654435761 % 4294967296) }' \
    >"$product/bin/records.bin"
noise 4194304 00112233445566778899aabbccddeeff | perl -e '
    binmode STDIN; binmode STDOUT;
    while (read(STDIN, my $page, 4096) == 4096) { print $page, "\0" x 4096 }' >"$product/bin/pages.bin"
echo "product: $(du -sb "$product" | cut -f1) bytes in $(find "$product" | wc -l) entries"

# Each side's command line for sh; it writes the file OUT.
side() {  # NAME OUT
    case $1 in
    mk1) echo "SOURCE_DATE_EPOCH=1700000000 '$mkpackage' --threads 1 '$build/installer' '$product' '$2'" ;;
    mk2) echo "SOURCE_DATE_EPOCH=1700000000 '$mkpackage' --threads 2 '$build/installer' '$product' '$2'" ;;
    bzip2) echo "tar cf - -C '$product' . | bzip2 -9 >'$2'" ;;
    lbzip2) echo "tar cf - -C '$product' . | lbzip2 -9 >'$2'" ;;
    check) echo "'$mkpackage' --check '$work/mk2.out' >'$2'" ;;
    list) echo "bunzip2 <'$work/payload.bz2' | tar tf - >'$2'" ;;
    esac
}

for name in mk1 mk2 bzip2 lbzip2 check list; do
    : >"$work/$name.times"; : >"$work/$name.cpu"; : >"$work/$name.runs"
done
: >"$work/load"
# The check's package and the pipe's payload: the same payload for both.
sh -c "$(side mk2 "$work/mk2.out")"
"$mkpackage" --check "$work/mk2.out" >"$work/check.txt"
offset=$(sed -n 's/^payload offset: *//p' "$work/check.txt")
size=$(sed -n 's/^payload size: *\([0-9]*\).*/\1/p' "$work/check.txt")
tail -c +"$((offset + 1))" "$work/mk2.out" | head -c "$size" >"$work/payload.bz2"

i=1
while [ "$i" -le "$runs" ]; do
    # The order turns round each round, so that no side always follows another.
    case $((i % 4)) in
    1) order="mk1 mk2 bzip2 lbzip2" ;;
    2) order="lbzip2 bzip2 mk2 mk1" ;;
    3) order="bzip2 mk1 lbzip2 mk2" ;;
    0) order="mk2 lbzip2 mk1 bzip2" ;;
    esac
    if [ $((i % 2)) -eq 1 ]; then order="$order check list"; else order="$order list check"; fi
    line="round $i:"
    for name in $order; do
        # Wall, user and system seconds and peak memory (kB) of the command
        # and its children.
        /usr/bin/time -f "%e %U %S %M" -o "$work/$name.last" sh -c "$(side "$name" "$work/$name.out")"
        cat "$work/$name.last" >>"$work/$name.runs"
        cut -d' ' -f1 "$work/$name.last" >>"$work/$name.times"
        awk '{ printf "%.2f\n", $2 + $3 }' "$work/$name.last" >>"$work/$name.cpu"
        line="$line $name $(cut -d' ' -f1 "$work/$name.last")s"
    done
    load=$(cut -d' ' -f1 /proc/loadavg)
    echo "$load" >>"$work/load"
    echo "$line (load $load)"
    i=$((i + 1))
done
cmp -s "$work/mk1.out" "$work/mk2.out" || { echo "1 and 2 threads made different packages" >&2; exit 1; }

echo
bzip2 -dc "$work/payload.bz2" >"$work/archive.tar"
same=$(bzip2 -9 <"$work/archive.tar" | wc -c)
echo "payload of mkpackage: $size bytes; its archive through bzip2 -9: $same bytes" \
    "($(awk -v a="$size" -v b="$same" 'BEGIN { printf "%+.3f %%", (a - b) * 100 / b }'))"
echo "tar | bzip2 -9: $(stat -c %s "$work/bzip2.out") bytes, tar | lbzip2 -9: $(stat -c %s "$work/lbzip2.out") bytes"
echo "load average (1 min) after each round: $(tr '\n' ' ' <"$work/load")"
pipe=$(smallest <"$work/bzip2.times")
list=$(smallest <"$work/list.times")
for name in mk1 mk2 bzip2 lbzip2 check list; do
    best=$(smallest <"$work/$name.times")
    case $name in
    check|list) against=$list ;;
    *) against=$pipe ;;
    esac
    echo "$name: wall best ${best}s (median $(median <"$work/$name.times")s)," \
        "$(ratio "$best" "$against") of its pipe's best;" \
        "processor best $(smallest <"$work/$name.cpu")s (median $(median <"$work/$name.cpu")s);" \
        "peak $(cut -d' ' -f4 "$work/$name.runs" | sort -g | tail -n 1) kB"
done

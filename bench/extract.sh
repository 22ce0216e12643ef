#!/bin/sh
# Extraction benchmark: the installer's Extract against the plain
# "bunzip2 | tar xf -" pipeline on the same payload (wall time, alternating,
# best and median), the installer's own processor time as a share of its
# children's, its peak memory for a small and a large payload, and the X
# requests its progress bar makes.
#
#   sh bench/extract.sh [BUILD_DIR] [--large]      # RUNS=n rounds, default 7
#
# BUILD_DIR (default build) must hold mkpackage, installer and extract-driver.
# --large adds the 1 GiB payload to the memory measurement (a few minutes).
# Runs on a private X server (tools/with-xserver.sh) unless DISPLAY is set.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
large=${2:-}
runs=${RUNS:-7}

if [ -z "${DISPLAY:-}" ]; then
    exec sh "$here/../tools/with-xserver.sh" sh "$here/extract.sh" "$build" "$large"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vontaro-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
driver="$build/extract-driver"

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
smallest() { sort -g | head -n 1; }
largest() { sort -g | tail -n 1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f\n", a / b }'; }
field() { sed -n "s/^$1=//p" "$2"; }

# Deterministic pseudo-random bytes (AES in counter mode over zeros).
noise() {
    head -c "$1" /dev/zero |
        openssl enc -aes-128-ctr -nosalt -K 000102030405060708090a0b0c0d0e0f -iv 0 2>/dev/null
}

write_launcher() {
    printf '#!/bin/sh\necho "installed in $(pwd)"\n' >"$1/vontar"
    chmod 0755 "$1/vontar"
}

# --- 1. Wall time and processor share: the installer against the plain pipeline
# A product of about 210 MB, all of it deterministic: 146 MB of number text
# and 64 MB of hexadecimal noise, which packs into a 52.5 MB payload that
# keeps bunzip2 busy for several seconds.
product="$work/product"
mkdir -p "$product/data"
write_launcher "$product"
echo "generating the product (about 210 MB of text)..."
seq 1 17500000 >"$product/data/numbers.txt"
noise 31457280 | basenc --base16 -w 64 >"$product/data/digest.txt"
SOURCE_DATE_EPOCH=1700000000 "$build/mkpackage" "$build/installer" "$product" "$work/speed.pkg"
rm -rf "$product"
"$build/mkpackage" --check "$work/speed.pkg" >"$work/check.txt"
offset=$(sed -n 's/^payload offset: *//p' "$work/check.txt")
size=$(sed -n 's/^payload size: *\([0-9]*\).*/\1/p' "$work/check.txt")
uncompressed=$(sed -n 's/^uncompressed size: *\([0-9]*\).*/\1/p' "$work/check.txt")
tail -c +"$((offset + 1))" "$work/speed.pkg" | head -c "$size" >"$work/payload.bz2"

# The installer's figure is the time Extract itself takes, as the driver
# measures it: the driver's toolkit start-up and window are not extraction.
# The driver's processor time during Extract over that of bunzip2 and tar is
# the installer's share of the work, robust to the machine's load.
run_installer() {
    rm -rf "$work/dest" && mkdir "$work/dest"
    HOME="$work" "$driver" "$work/speed.pkg" "$work/dest" >"$work/driver.txt"
    [ "$(field result "$work/driver.txt")" = 1 ] || { echo "extraction failed" >&2; exit 1; }
    self=$(field cpu_self_seconds "$work/driver.txt")
    children=$(field cpu_children_seconds "$work/driver.txt")
    echo "$self $children $(field voluntary_switches "$work/driver.txt")" >>"$work/cpu"
    field extract_seconds "$work/driver.txt"
}
run_plain() {
    rm -rf "$work/dest" && mkdir "$work/dest"
    start=$(now)
    (cd "$work/dest" && bunzip2 <"$work/payload.bz2" | tar xf -)
    end=$(now)
    elapsed "$start" "$end"
}

: >"$work/cpu"
run_installer >/dev/null && run_plain >/dev/null   # warm the page cache
: >"$work/cpu"; : >"$work/ratios"; : >"$work/installer-times"; : >"$work/plain-times"
i=1
while [ "$i" -le "$runs" ]; do
    t_installer=$(run_installer)
    t_plain=$(run_plain)
    echo "$t_installer" >>"$work/installer-times"
    echo "$t_plain" >>"$work/plain-times"
    ratio "$t_installer" "$t_plain" >>"$work/ratios"
    set -- $(tail -n 1 "$work/cpu")
    echo "run $i: installer ${t_installer}s, plain pipeline ${t_plain}s;" \
        "installer processor ${1}s, children ${2}s, $3 voluntary switches"
    i=$((i + 1))
done
awk '{ printf "%.4f\n", 100 * $1 / $2 }' "$work/cpu" >"$work/shares"
speed_requests=$(field requests "$work/driver.txt")
speed_drawing=$(field drawing_requests "$work/driver.txt")

# --- 2. Peak memory for a small and a large payload -------------------------
# The payload is a tar archive of one file of random bytes, compressed as a
# series of bzip2 streams that bunzip2 reads as one (so 1 GiB takes seconds to
# make): the archive's head, one 1 MiB block of noise repeated, its tail.
make_memory_package() {  # MIB OUTPUT
    dir="$work/memory-product"
    rm -rf "$dir" && mkdir "$dir"
    write_launcher "$dir"
    truncate -s "$(($1 * 1048576))" "$dir/big.bin"
    tar_words="--create --file=- --format=gnu --owner=0 --group=0 --numeric-owner -C $dir vontar big.bin"
    head_length=$((512 + 512 + 512))  # vontar's header and data block, big.bin's header
    # shellcheck disable=SC2086
    tar $tar_words 2>/dev/null | head -c "$head_length" | bzip2 -9 >"$work/stream.head" || true
    # shellcheck disable=SC2086
    tar $tar_words | tail -c +"$((head_length + $1 * 1048576 + 1))" | bzip2 -9 >"$work/stream.tail"
    noise 1048576 | bzip2 -9 >"$work/stream.block"
    {
        cat "$work/stream.head"
        n=0
        while [ "$n" -lt "$1" ]; do cat "$work/stream.block"; n=$((n + 1)); done
        cat "$work/stream.tail"
    } >"$work/payload.mem"
    { cat "$build/installer" "$work/payload.mem"; printf '\n%s\n' "$(wc -c <"$work/payload.mem")"; } >"$2"
    rm -rf "$dir" "$work/payload.mem"
}

measure_memory() {  # MIB
    make_memory_package "$1" "$work/memory.pkg"
    rm -rf "$work/dest" && mkdir "$work/dest"
    HOME="$work" "$driver" "$work/memory.pkg" "$work/dest" >"$work/memory.txt"
    echo "$1 MiB payload: peak RSS $(field maxrss_kb "$work/memory.txt") KiB," \
        "$(field requests "$work/memory.txt") X requests ($(field drawing_requests "$work/memory.txt") drawing)," \
        "result $(field result "$work/memory.txt")"
    rm -rf "$work/dest" "$work/memory.pkg"
}

echo
best_installer=$(smallest <"$work/installer-times")
best_plain=$(smallest <"$work/plain-times")
echo "payload: $size bytes compressed, $uncompressed bytes uncompressed, $(((size + 8191) / 8192)) chunks"
echo "installer best of ${runs} runs:     ${best_installer}s (median $(median <"$work/installer-times")s)"
echo "plain pipeline best of ${runs} runs: ${best_plain}s (median $(median <"$work/plain-times")s)"
echo "wall ratio installer/plain:      best $(ratio "$best_installer" "$best_plain")," \
    "median of pair ratios $(median <"$work/ratios") (goal <= 1.02)"
echo "installer processor share:       median $(median <"$work/shares") %," \
    "from $(smallest <"$work/shares") to $(largest <"$work/shares") % of its children's (goal <= 1 %)"
echo "X requests during Extract:       $speed_requests in all, $speed_drawing drawing (bar width 400 pixels)"
measure_memory 10
if [ "$large" = "--large" ]; then
    measure_memory 1024
fi

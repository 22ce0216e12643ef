#!/bin/sh
# mkpackage's bounded work: --check, --list and --extract of two small
# packages that used to cost minutes or gigabytes, RUNS rounds (default 3);
# prints the best wall time and the peak resident size of each.
#
#   sh bench/mkpackage-bounds.sh BUILD_DIR [OTHER_MKPACKAGE]   # RUNS=n rounds
#
# BUILD_DIR (with mkpackage and installer built) makes the packages and is
# measured; OTHER_MKPACKAGE, when given, is measured on the same packages
# (TIMEOUT seconds at most for each of its runs, default 900).
#
# The packages:
# - links: 2,000 symbolic links with targets of 3.3 kB ("d/" 660 times,
#   "../" 660 times, then the next link), chained in groups of 40, each group
#   ending at vontar, so that every link follows 40 links at most;
# - names: 150,000 directories at the bottom of 15 nested directories of
#   250-byte names: 150,000 member names of about 3.8 kB.
#
# The peak resident size is mkpackage's own (VmHWM read from /proc while it
# runs, the last reading before it ends), without bunzip2 and tar, which
# --extract starts; GNU time's figure for the whole tree is printed beside it.
set -eu

build=$(cd "$1" && pwd)
other=${2:-}
runs=${RUNS:-3}
timeout=${TIMEOUT:-900}

work=$(mktemp -d "${TMPDIR:-/tmp}/vontaro-bounds-bench.XXXXXX")
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT

echo "making the product of links..."
links="$work/links"
mkdir -p "$links"
printf '#!/bin/sh\necho installed\n' >"$links/vontar"
chmod 0755 "$links/vontar"
detour=$(awk 'BEGIN { for (i = 0; i < 660; i++) printf "d/"; for (i = 0; i < 660; i++) printf "../" }')
i=0
while [ "$i" -lt 2000 ]; do
    if [ $((i % 40)) -eq 0 ]; then next=vontar; else next=$(printf 'l%04d' $((i - 1))); fi
    ln -s "$detour$next" "$links/$(printf 'l%04d' "$i")"
    i=$((i + 1))
done

echo "making the product of names..."
names="$work/names"
deep="$names"
for level in 01 02 03 04 05 06 07 08 09 10 11 12 13 14 15; do
    deep="$deep/$level$(printf '%0248d' 0)"
done
mkdir -p "$deep"
printf '#!/bin/sh\necho installed\n' >"$names/vontar"
chmod 0755 "$names/vontar"
(cd "$deep" && seq -w 1 150000 | xargs mkdir)

for product in links names; do
    SOURCE_DATE_EPOCH=1700000000 "$build/mkpackage" "$build/installer" "$work/$product" \
        "$work/$product.pkg"
    size=$(($(stat -c %s "$work/$product.pkg") - $(stat -c %s "$build/installer")))
    echo "$product: payload $size bytes with the trailer"
done
rm -rf "$links" "$names"

# One run: prints "SECONDS PEAK_KB TREE_PEAK_KB STATUS".
measure() {  # TOOL ARGUMENTS...
    /usr/bin/time -f '%e %M' -o "$work/time" timeout "$timeout" "$@" >/dev/null 2>"$work/err" &
    watcher=$!
    peak=0
    # time, then timeout, then mkpackage: the last in the tree is mkpackage.
    while kill -0 "$watcher" 2>/dev/null; do
        pid=$(pgrep -n -P "$(pgrep -n -P "$watcher" || echo 0)" || true)
        if [ -n "$pid" ]; then
            hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
            [ -n "$hwm" ] && [ "$hwm" -gt "$peak" ] && peak=$hwm
        fi
        sleep 0.02
    done
    status=0
    wait "$watcher" || status=$?
    set -- $(tail -n 1 "$work/time")
    echo "${1:-0} $peak ${2:-0} $status"
}

report() {  # SIDE TOOL
    for product in links names; do
        for what in check list extract; do
            : >"$work/rounds"
            i=1
            while [ "$i" -le "$runs" ]; do
                rm -rf "$work/out"
                case $what in
                extract) measure "$2" --extract "$work/$product.pkg" "$work/out" ;;
                *) measure "$2" "--$what" "$work/$product.pkg" ;;
                esac >>"$work/rounds"
                i=$((i + 1))
            done
            sort -g "$work/rounds" | awk -v side="$1" -v p="$product" -v w="$what" '
                NR == 1 { best = $1; status = $4 }
                { if ($2 > peak) peak = $2; if ($3 > tree) tree = $3 }
                END { printf "%s %s --%s: best %.2f s, peak %.1f MB (%.1f MB with its children), status %s\n",
                      side, p, w, best, peak / 1024, tree / 1024, status }'
        done
    done
}

report new "$build/mkpackage"
if [ -n "$other" ]; then
    RUNS=1
    runs=1
    report other "$other"
fi

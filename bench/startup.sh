#!/bin/sh
# Start-up benchmark: time from exec until the window is viewable, for the
# installer image and for a minimal Motif program that maps an empty 489 x 350
# shell, started alternately on a private X server with mwm. Prints every run,
# the best and the median of each side and the median of the per-round ratios
# installer / minimal.
#
#   bench/startup.sh [BUILD_DIR [ROUNDS [INSTALLER [LOCALE]]]]
#
# BUILD_DIR defaults to build/ (it must hold installer, startup-watch and
# minimal-shell); ROUNDS defaults to 15; INSTALLER, another installer image to
# measure instead of BUILD_DIR/installer (e.g. an older build, for comparison);
# LOCALE, the locale both programs start in (LC_ALL), C by default: both take
# up its character type the same way. A locale the C library lacks can be
# generated with localedef into a directory named by LOCPATH.
# The script runs itself under tools/with-xserver.sh; it never uses the user's
# display.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
build=$(cd "${1:-$source_dir/build}" && pwd)
rounds=${2:-15}
installer=${3:-$build/installer}
locale=${4:-C}

if [ -z "${VONTARO_BENCH_XSERVER:-}" ]; then
    VONTARO_BENCH_XSERVER=1 exec sh "$source_dir/tools/with-xserver.sh" \
        sh "$0" "$build" "$rounds" "$installer" "$locale"
fi
export LC_ALL="$locale"
unset LC_CTYPE LANG 2>/dev/null || true

for program in "$installer" "$build/startup-watch" "$build/minimal-shell"; do
    if [ ! -x "$program" ]; then
        echo "startup: $program is missing; build the targets installer," \
            "startup-watch and minimal-shell first" >&2
        exit 1
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/startup.XXXXXX")
trap 'rm -rf "$work"' EXIT
# A home without resource files, so both programs see only their built-in
# resources, as on a fresh workstation.
mkdir "$work/home"
export HOME="$work/home"
unset XENVIRONMENT XAPPLRESDIR XFILESEARCHPATH XUSERFILESEARCHPATH 2>/dev/null || true

watch() {
    "$build/startup-watch" "$@"
}

# One unmeasured start of each first: the files are in the page cache and the
# fonts are known to the server for every measured round alike.
watch "Vontaro 7 Installer" "$installer" >/dev/null
watch "Minimal Shell" "$build/minimal-shell" >/dev/null

round=1
: >"$work/runs"
while [ "$round" -le "$rounds" ]; do
    installer_ms=$(watch "Vontaro 7 Installer" "$installer")
    minimal_ms=$(watch "Minimal Shell" "$build/minimal-shell")
    echo "$round $installer_ms $minimal_ms" >>"$work/runs"
    round=$((round + 1))
done

median() {
    sort -n | awk '{ v[NR] = $1 } END {
        if (NR % 2) printf "%.2f\n", v[(NR + 1) / 2];
        else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "locale: $locale"
echo "round installer_ms minimal_ms ratio"
awk '{ printf "%5d %12.1f %10.1f %5.2f\n", $1, $2, $3, $2 / $3 }' "$work/runs"
echo "best installer:   $(awk '{ print $2 }' "$work/runs" | sort -n | head -n 1) ms"
echo "best minimal:     $(awk '{ print $3 }' "$work/runs" | sort -n | head -n 1) ms"
echo "median installer: $(awk '{ print $2 }' "$work/runs" | median) ms"
echo "median minimal:   $(awk '{ print $3 }' "$work/runs" | median) ms"
echo "median ratio:     $(awk '{ print $2 / $3 }' "$work/runs" | median)"

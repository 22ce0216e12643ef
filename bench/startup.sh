#!/bin/sh
# Start-up benchmark: time from exec until the window is viewable and until
# its first page is drawn (its pixels equal to a picture of the settled page,
# recorded at an unmeasured first start), for the installer image, for a
# minimal Motif program that maps an empty 489 x 350 shell and for the peers
# that were built (the same first page in GTK 3, in Qt 5 with and without its
# GL integration, in Tk: bench/peers/), started one after the other round by
# round on a private X server with mwm. Prints every run, the best and the
# median of each program at both end points and the median of the per-round
# ratios installer / minimal.
#
#   bench/startup.sh [BUILD_DIR [ROUNDS [INSTALLER [LOCALE]]]]
#
# BUILD_DIR defaults to build/ (it must hold installer, startup-watch and
# minimal-shell); ROUNDS defaults to 15; INSTALLER, another installer image to
# measure instead of BUILD_DIR/installer (e.g. an older build, for
# comparison); LOCALE, the locale all programs start in (LC_ALL), C by
# default: the installer and the minimal shell take up its character type the
# same way. A locale the C library lacks can be generated with localedef into
# a directory named by LOCPATH. PEERS=none leaves the peers out.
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
# Qt's peer wants a private runtime directory, as a session would give it.
mkdir -m 0700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
unset XENVIRONMENT XAPPLRESDIR XFILESEARCHPATH XUSERFILESEARCHPATH 2>/dev/null || true

. "$here/first-page-programs.sh"
first_page_programs "$work/programs" "$installer"

# One unmeasured start of each first, which records the picture of its
# settled first page: the files are in the page cache and the fonts are
# known to the server for every measured round alike.
while IFS='|' read -r label title command; do
    # shellcheck disable=SC2086
    "$build/startup-watch" --record "$work/$label.picture" "$title" $command \
        >/dev/null </dev/null
done <"$work/programs"

round=1
: >"$work/runs"
while [ "$round" -le "$rounds" ]; do
    while IFS='|' read -r label title command; do
        # shellcheck disable=SC2086
        # A round whose page never equals the picture is left out of the figures.
        if ! times=$("$build/startup-watch" --drawn "$work/$label.picture" "$title" $command \
            </dev/null); then
            echo "startup: $label, round $round: no drawn page" >&2
            times="- -"
        fi
        echo "$round $label $times" >>"$work/runs"
    done <"$work/programs"
    round=$((round + 1))
done

median() {
    grep -v '^-$' | sort -n | awk '{ v[NR] = $1 } END {
        if (NR % 2) printf "%.2f\n", v[(NR + 1) / 2];
        else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
best() { grep -v '^-$' | sort -n | head -n 1; }
column() {  # LABEL FIELD: that field (3 viewable, 4 drawn) of every round of LABEL
    awk -v l="$1" -v f="$2" '$2 == l { print $f }' "$work/runs"
}
ratios() {  # FIELD: installer / minimal of every round
    awk -v f="$1" '$2 == "installer" { i[$1] = $f } $2 == "minimal" { m[$1] = $f }
        END { for (r in i) if (i[r] != "-" && m[r] != "-") print i[r] / m[r] }' "$work/runs"
}

echo "locale: $locale, $rounds rounds, $(date -u '+%Y-%m-%d %H:%M UTC')," \
    "load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "round program   viewable_ms drawn_ms"
awk '{ printf "%5d %-9s %11s %8s\n", $1, $2, $3, $4 }' "$work/runs"
echo "program   viewable: best (median)  drawn: best (median)"
while IFS='|' read -r label title command; do
    printf "%-9s %10s (%8s) ms %9s (%8s) ms\n" "$label" \
        "$(column "$label" 3 | best)" "$(column "$label" 3 | median)" \
        "$(column "$label" 4 | best)" "$(column "$label" 4 | median)"
done <"$work/programs"
echo "median ratio installer / minimal: viewable $(ratios 3 | median), drawn $(ratios 4 | median)"

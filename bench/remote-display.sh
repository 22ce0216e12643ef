#!/bin/sh
# Remote display benchmark: the installer package and the bare Motif shell
# (bench/minimal-shell.cpp) started as over a network, through
# bench/x11-delay-proxy.cpp, which holds the X connection's data for DELAY_MS
# in each direction between the program and a private Xvfb listening on TCP
# (with mwm), and the peers that were built (the same first page in GTK 3, in
# Qt 5 with and without its GL integration, in Tk: bench/peers/). For each
# locale it prints the time from exec to a viewable window and to the drawn
# first page (its pixels equal to a picture of the settled page, recorded
# through the proxy at an unmeasured first start) of every program, started
# one after the other round by round, best and median of ROUNDS rounds, and
# the round trips (requests whose reply the program waited for) of each until
# the page was drawn, of the installer and the bare shell by request. Then it installs the package once through the proxy
# and counts the round trips from the Finish key to the hand-off, against
# the number of payload chunks: there must be no round trip per chunk.
#
#   sh bench/remote-display.sh [BUILD_DIR [ROUNDS [INSTALLER]]]
#
# BUILD_DIR (default build) must hold installer, mkpackage, startup-watch,
# minimal-shell and x11-delay-proxy. ROUNDS defaults to 7. INSTALLER, another
# installer image to package instead of BUILD_DIR/installer (e.g. an older
# build, for comparison). DELAY_MS (default
# 10) and LOCALES (default "C C.UTF-8") come from the environment. The
# installation runs as the user nobody when started as root, so that its
# first suggested destination is the home directory the script gives it.
# Exits 1 when a program fails to come up or the installation makes a round
# trip per chunk.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
build=$(cd "${1:-$source_dir/build}" && pwd)
rounds=${2:-7}
installer=$(realpath "${3:-$build/installer}")
delay=${DELAY_MS:-10}
locales=${LOCALES:-C C.UTF-8}

if [ -z "${VONTARO_BENCH_XSERVER:-}" ]; then
    VONTARO_BENCH_XSERVER=1 VONTARO_XSERVER_TCP=1 exec sh "$source_dir/tools/with-xserver.sh" \
        sh "$0" "$build" "$rounds" "$installer"
fi

for program in "$installer" "$build/mkpackage" "$build/startup-watch" "$build/minimal-shell" \
    "$build/x11-delay-proxy"; do
    if [ ! -x "$program" ]; then
        echo "remote-display: $program is missing; build the targets installer," \
            "mkpackage, startup-watch, minimal-shell and x11-delay-proxy first" >&2
        exit 1
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/remote-display.XXXXXX")
proxy_pid=""
cleanup() {
    [ -n "$proxy_pid" ] && kill "$proxy_pid" 2>/dev/null && wait "$proxy_pid" 2>/dev/null
    [ -n "${KEEP_WORK:-}" ] && echo "kept $work" >&2 || rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
# Reachable by nobody, who runs the installation when this runs as root.
chmod 0755 "$work"
# A home without resource files: only the programs' built-in resources.
mkdir "$work/home"
export HOME="$work/home"
# Qt's peer wants a private runtime directory, as a session would give it.
mkdir -m 0700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
unset XENVIRONMENT XAPPLRESDIR XFILESEARCHPATH XUSERFILESEARCHPATH 2>/dev/null || true

# The package: the sample product and 16 MiB of incompressible data, so that
# the payload has about 2,000 chunks.
mkdir "$work/product"
cp -R "$source_dir/examples/product/." "$work/product/"
head -c 16777216 /dev/zero |
    openssl enc -aes-128-ctr -nosalt -K 000102030405060708090a0b0c0d0e0f -iv 0 2>/dev/null \
        >"$work/product/share/vontaro/noise.bin"
"$build/mkpackage" "$installer" "$work/product" "$work/package" >/dev/null
payload_size=$("$build/mkpackage" --check "$work/package" | sed -n 's/^payload size: *\([0-9]*\).*/\1/p')
chunks=$(((payload_size + 8191) / 8192))

# The proxy reads marks from a FIFO and writes them into its log between the
# connections' lines, so that each connection is known by what started it.
mkfifo "$work/marks"
exec 3<>"$work/marks"
"$build/x11-delay-proxy" auto "${DISPLAY#:}" "$delay" "$work/proxy.log" <&3 >"$work/proxy-display" &
proxy_pid=$!
tries=0
until [ -s "$work/proxy-display" ]; do
    tries=$((tries + 1))
    [ "$tries" -le 100 ] || { echo "remote-display: the proxy did not start" >&2; exit 1; }
    sleep 0.05
done
remote="127.0.0.1:$(cat "$work/proxy-display")"

mark() { echo "$1" >&3; }

# Waits, at most 20 s, until the proxy's log has not grown for 0.5 s.
wait_until_quiet() {
    quiet=0
    waited=0
    last=$(wc -c <"$work/proxy.log")
    while [ "$quiet" -lt 5 ] && [ "$waited" -lt 200 ]; do
        sleep 0.1
        now=$(wc -c <"$work/proxy.log")
        if [ "$now" = "$last" ]; then quiet=$((quiet + 1)); else quiet=0; fi
        last=$now
        waited=$((waited + 1))
    done
}

# Starts one program through the proxy and prints its times to a viewable
# window and to the drawn page in milliseconds (with --record, records the
# picture of its page). LABEL names its connection in the proxy's log.
start() {  # LABEL LOCALE --drawn|--record PICTURE TITLE COMMAND...
    mark "start $1"
    label=$1 locale=$2 mode=$3 picture=$4 title=$5
    shift 5
    "$build/startup-watch" "$mode" "$picture" "$title" env DISPLAY="$remote" \
        LC_ALL="$locale" "$@" </dev/null
}

# Round trips and replies of the connections started under each label:
# "LABEL ROUND_TRIPS REPLIES", and with a label pattern, the round trips of
# the last connection matching it, by request.
count_round_trips() {
    awk '$3 == "mark" && $4 == "start" { label = $5; next }
         $3 == "open" { of[$1] = label; next }
         ($3 == "reply" || $3 == "setup" || $3 == "error") && ($1 in of) {
             replies[of[$1]]++; waits[of[$1]] += $6 }
         END { for (l in replies) print l, waits[l], replies[l] }' "$work/proxy.log"
}
round_trips_by_request() {  # LABEL
    awk -v want="$1" '$3 == "mark" && $4 == "start" { label = $5; next }
         $3 == "open" { of[$1] = label; next }
         ($3 == "reply" || $3 == "setup" || $3 == "error") && of[$1] == want && $6 == 1 { n[$5]++ }
         END { for (r in n) print n[r], r }' "$work/proxy.log" | sort -k1,1nr -k2
}

median() {
    grep -v '^-$' | sort -n | awk '{ v[NR] = $1 } END {
        if (NR % 2) printf "%.1f\n", v[(NR + 1) / 2];
        else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
best() { grep -v '^-$' | sort -n | head -n 1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "Remote display benchmark: ${delay} ms each way, $rounds rounds, $(date -u '+%Y-%m-%d %H:%M UTC'), load $(cut -d' ' -f1-3 /proc/loadavg)"
. "$here/first-page-programs.sh"
first_page_programs "$work/programs" "$work/package"
for locale in $locales; do
    tag=$(echo "$locale" | tr -c 'A-Za-z0-9\n' '_')
    # One unmeasured start of each, which records its settled page: files in
    # the page cache, the server's fonts and Motif's drag window made, alike
    # for every measured round.
    while IFS='|' read -r label title command; do
        # shellcheck disable=SC2086
        start "warm-$tag-$label" "$locale" --record "$work/$tag-$label.picture" "$title" \
            $command >/dev/null
    done <"$work/programs"
    : >"$work/times-$tag"
    round=1
    while [ "$round" -le "$rounds" ]; do
        while IFS='|' read -r label title command; do
            # shellcheck disable=SC2086
            # A round whose page never equals the picture is left out of the figures.
            if ! times=$(start "$tag-$label-$round" "$locale" --drawn \
                "$work/$tag-$label.picture" "$title" $command); then
                echo "remote-display: $label, round $round: no drawn page" >&2
                times="- -"
            fi
            echo "$round $label $times" >>"$work/times-$tag"
        done <"$work/programs"
        round=$((round + 1))
    done
    sleep 0.5  # the last connection's close reaches the log
    count_round_trips >"$work/counts"

    echo
    echo "LC_ALL=$locale"
    echo "round program   viewable_ms drawn_ms round_trips"
    while read -r round label viewable_ms drawn_ms; do
        printf "%5d %-9s %11s %8s %11s\n" "$round" "$label" "$viewable_ms" "$drawn_ms" \
            "$(awk -v l="$tag-$label-$round" '$1 == l { print $2 }' "$work/counts")"
    done <"$work/times-$tag"
    echo "program   viewable: best (median)      drawn: best (median)  round trips (median)"
    while IFS='|' read -r label title command; do
        printf "%-9s %10s (%10s) ms %10s (%10s) ms %6s\n" "$label" \
            "$(awk -v l="$label" '$2 == l { print $3 }' "$work/times-$tag" | best)" \
            "$(awk -v l="$label" '$2 == l { print $3 }' "$work/times-$tag" | median)" \
            "$(awk -v l="$label" '$2 == l { print $4 }' "$work/times-$tag" | best)" \
            "$(awk -v l="$label" '$2 == l { print $4 }' "$work/times-$tag" | median)" \
            "$(awk -v p="$tag-$label-" '$1 ~ ("^" p "[0-9]+$") { print $2 }' \
                "$work/counts" | median)"
    done <"$work/programs"
    for field in 3 4; do
        [ "$field" = 3 ] && what=viewable || what=drawn
        set -- "$(awk -v l=installer -v f="$field" '$2 == l { print $f }' "$work/times-$tag" | best)" \
            "$(awk -v l=minimal -v f="$field" '$2 == l { print $f }' "$work/times-$tag" | best)" \
            "$(awk -v l=installer -v f="$field" '$2 == l { print $f }' "$work/times-$tag" | median)" \
            "$(awk -v l=minimal -v f="$field" '$2 == l { print $f }' "$work/times-$tag" | median)"
        echo "ratio installer / minimal, $what: best $(ratio "$1" "$2"), median $(ratio "$3" "$4")"
    done
    set -- $(awk -v l="$tag-installer-$rounds" '$1 == l { print $2, $3 }' "$work/counts") \
        $(awk -v l="$tag-minimal-$rounds" '$1 == l { print $2, $3 }' "$work/counts")
    echo "round $rounds, to the drawn page: installer ${1:-?} round trips (${2:-?} replies)," \
        "minimal ${3:-?} round trips (${4:-?} replies)"
    echo "round trips of round $rounds by request (installer | minimal shell):"
    round_trips_by_request "$tag-installer-$rounds" >"$work/by-installer"
    round_trips_by_request "$tag-minimal-$rounds" >"$work/by-minimal"
    awk 'FNR == NR { i[$2] = $1; names[$2] = 1; next } { m[$2] = $1; names[$2] = 1 }
         END { for (r in names) printf "  %-32s %4d | %4d\n", r, i[r], m[r] }' \
        "$work/by-installer" "$work/by-minimal" | sort -k2,2nr -k1
done

# --- The installation: round trips from the Finish key to the hand-off ------
as_user() {
    if [ "$(id -u)" = 0 ]; then
        setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"
    else
        "$@"
    fi
}
mkdir "$work/install-home"
[ "$(id -u)" = 0 ] && chown nobody:nogroup "$work/install-home"
if as_user sh -c 'test -w /usr/local'; then
    echo "remote-display: /usr/local is writable for the installing user, whose" \
        "first suggestion would then be /usr/local/Vontaro7; not installing" >&2
    exit 1
fi
mark "start install"
as_user env HOME="$work/install-home" DISPLAY="$remote" LC_ALL=C "$work/package" \
    >"$work/install.out" 2>&1 &
installer_pid=$!
window=$(xdotool search --sync --onlyvisible --name "^Vontaro 7 Installer\$" | head -n 1)
xdotool windowfocus --sync "$window"
# Return on page 1 is Accept; on page 2 it is Finish, the focus being on it.
# Between the two, the installer is let finish the page switch: until its
# connection has had no reply for half a second.
wait_until_quiet
mark "accept install"
xdotool key Return
wait_until_quiet
mark "finish install"
xdotool key Return
wait "$installer_pid" || true
sleep 0.5
if [ ! -f "$work/install-home/Vontaro7/share/vontaro/noise.bin" ]; then
    echo "remote-display: the installation did not complete:" >&2
    cat "$work/install.out" >&2
    exit 1
fi
# The installer's replies in a phase: "accept" (the switch to page 2) or
# "finish" (checks, page 3, extraction, hand-off); with "by", by request.
phase_round_trips() {  # PHASE [by]
    awk -v phase="$1" -v by="${2:-}" '$3 == "mark" && $4 == "start" { label = $5; next }
        $3 == "mark" { current = $4; next }
        $3 == "open" { of[$1] = label; next }
        of[$1] == "install" && current == phase && ($3 == "reply" || $3 == "error") {
            r++; w += $6; if ($6) n[$5]++ }
        END { if (by == "") print w + 0, r + 0;
              else for (q in n) printf "  %-32s %4d\n", q, n[q] }' "$work/proxy.log"
}
set -- $(phase_round_trips accept)
echo
echo "installation (LC_ALL=C), $chunks chunks of payload:"
echo "Accept, page 1 to page 2: $1 round trips ($2 replies)"
phase_round_trips accept by | sort -k2,2nr
set -- $(phase_round_trips finish)
echo "Finish to the hand-off: $1 round trips ($2 replies)"
phase_round_trips finish by | sort -k2,2nr
if [ "$1" -ge $((chunks / 10)) ]; then
    echo "remote-display: the installation waits for the server about once a chunk" >&2
    exit 1
fi
echo "no round trip per chunk"

#!/bin/sh
# Shows which routine makes each round trip of a program's start-up: runs the
# program under gdb on a private X server (with mwm), after one unmeasured
# start as the remote display benchmark makes, stops at every wait for a
# reply (Xlib's _XReply, and xcb's own waits at the connection's set-up) and
# prints one line for each: the request's sequence number, as in the
# benchmark's proxy log, and the calls that led there, innermost first,
# without the program's main. The program is killed after SECONDS.
#
#   sh bench/round-trip-callers.sh [-t SECONDS] PROGRAM [ARGS...]
#
# build/installer is stripped, but gdb finds its symbols in
# build/installer.debug beside it; Motif is linked into it, so its routines
# are named too (in bench/minimal-shell, linked against the shared toolkit,
# only the toolkit's exported routines are). The sequence number is read from
# Xlib's Display record through the first argument register: x86-64 only.
set -eu

seconds=20
if [ "${1:-}" = "-t" ]; then
    seconds=$2
    shift 2
fi
[ $# -ge 1 ] || { echo "usage: $0 [-t SECONDS] PROGRAM [ARGS...]" >&2; exit 2; }

here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${VONTARO_BENCH_XSERVER:-}" ]; then
    VONTARO_BENCH_XSERVER=1 exec sh "$here/../tools/with-xserver.sh" sh "$0" -t "$seconds" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/round-trip-callers.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/home"
export HOME="$work/home"
unset XENVIRONMENT XAPPLRESDIR XFILESEARCHPATH XUSERFILESEARCHPATH 2>/dev/null || true

# Where Xlib keeps the number of the last request sent.
cat >"$work/offset.c" <<'EOF'
#define XLIB_ILLEGAL_ACCESS
#include <X11/Xlib.h>
#include <stddef.h>
#include <stdio.h>
int main(void) { printf("%zu\n", offsetof(struct _XDisplay, request)); return 0; }
EOF
cc -o "$work/offset" "$work/offset.c"
offset=$("$work/offset")

cat >"$work/commands" <<EOF
set pagination off
set breakpoint pending on
set print frame-arguments none
break _XReply
commands
silent
printf "=== %lu\n", *(unsigned long *)((char *)\$rdi + $offset)
bt 40
continue
end
break xcb_wait_for_reply
commands
silent
printf "=== set-up\n"
bt 40
continue
end
run
EOF

# The first start makes what the server keeps for later Motif programs (the
# drag window); the benchmark measures the starts after it.
timeout 10 "$@" >/dev/null 2>&1 || true
timeout "$seconds" gdb -q -batch -x "$work/commands" --args "$@" >"$work/trace" 2>&1 || true

awk '/^=== / { if (line) print line; line = $2 ":"; next }
     /^#[0-9]/ {
         f = $2
         for (i = 1; i <= NF; i++) if ($i == "in") { f = $(i + 1); break }
         sub(/\(.*/, "", f)
         if (f ~ /^(_XReply|xcb_wait_for_reply|main|__libc_start_call_main|__libc_start_main_impl|_start)$/) next
         line = line " " f
     }
     END { if (line) print line }' "$work/trace"

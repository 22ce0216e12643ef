#!/bin/sh
# Runs a command against a private X server: Xvfb (24-bit, 1280x1024) on a free
# display number, with mwm as window manager. Both are stopped afterwards, also
# when the command fails; the command's exit status is passed on. The user's own
# DISPLAY is never used. With VONTARO_XSERVER_TCP=1 in the environment the
# server also listens on TCP (port 6000 plus its display number), for programs
# that reach it as over a network; it still admits only this machine's clients.
# VONTARO_XSERVER_DEPTH sets the screen's depth (24 by default; 8 gives an
# 8-bit PseudoColor screen).
#
#   tools/with-xserver.sh COMMAND [ARGS...]
set -u

workdir=$(mktemp -d "${TMPDIR:-/tmp}/xserver.XXXXXX")
xvfb_pid=""
wm_pid=""

# Stops a process: TERM, then KILL if it is still there after two seconds.
stop() {
    kill "$1" 2>/dev/null || return 0
    tries=0
    while kill -0 "$1" 2>/dev/null && [ "$tries" -lt 20 ]; do
        sleep 0.1
        tries=$((tries + 1))
    done
    kill -KILL "$1" 2>/dev/null
    wait "$1" 2>/dev/null
}

cleanup() {
    # mwm keeps no state worth saving and can hang in its TERM handler.
    [ -n "$wm_pid" ] && kill -KILL "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && stop "$xvfb_pid"
    rm -rf "$workdir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Xvfb picks a free display number itself and writes it to the pipe (-displayfd).
mkfifo "$workdir/displayfd"
listen="-nolisten tcp"
[ "${VONTARO_XSERVER_TCP:-}" = 1 ] && listen="-listen tcp"
# shellcheck disable=SC2086
Xvfb -displayfd 3 -screen 0 "1280x1024x${VONTARO_XSERVER_DEPTH:-24}" $listen -noreset \
    3>"$workdir/displayfd" >"$workdir/xvfb.log" 2>&1 &
xvfb_pid=$!
number=$(timeout 30 head -n 1 "$workdir/displayfd")
if [ -z "$number" ]; then
    echo "with-xserver: Xvfb did not start" >&2
    cat "$workdir/xvfb.log" >&2
    exit 1
fi
DISPLAY=":$number"
export DISPLAY

# mwm announces itself on the root window with _MOTIF_WM_INFO once it manages
# the screen; wait for that, bounded, so tests never race the window manager.
HOME="$workdir" mwm >"$workdir/mwm.log" 2>&1 &
wm_pid=$!
tries=0
until xprop -root _MOTIF_WM_INFO 2>/dev/null | grep -q '^_MOTIF_WM_INFO(_MOTIF_WM_INFO) ='; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ]; then
        echo "with-xserver: mwm did not start" >&2
        cat "$workdir/mwm.log" >&2
        exit 1
    fi
    sleep 0.1
done

"$@"

#!/bin/sh
# Part of make check-fresh: a user of a fresh workstation root starts a package
# and installs it with two presses of Return (Accept, then Finish into the first
# suggestion: $HOME/Vontaro7 for an unprivileged user, /usr/local/Vontaro7 for
# root); then the launcher's report and the installed files are checked against
# the product. Runs on the host
# against the X server named by DISPLAY, whose socket directory is bind-mounted
# into the root as /tmp/.X11-unix. The workstation gets a network namespace of
# its own, so that socket is its only way to the server.
#
#   tools/fresh-workstation-walk.sh ROOT USER PACKAGE PRODUCT_DIR [LOCALE [EMULATOR]]
# PACKAGE is the package's path inside ROOT, in USER's home directory;
# PRODUCT_DIR is the product it carries, on the host. LOCALE, when given, is
# the session's LANG; without it the session has none (the C locale).
# EMULATOR, when given, is the path inside ROOT of the program that runs the
# package (qemu-aarch64-static for an aarch64 package on this x86-64 host).
set -eu
root=$1
user=$2
package=$3
product=$4
locale=${5:-}
emulator=${6:-}
title='^Vontaro 7 Installer$'

fail() { echo "check-fresh: FAILED: $*" >&2; exit 1; }

home=$(chroot "$root" getent passwd "$user" | cut -d: -f6)
uid=$(chroot "$root" id -u "$user")
if [ "$uid" -eq 0 ]; then
    destination=/usr/local/Vontaro7
else
    destination="$home/Vontaro7"
fi
log=$(mktemp "${TMPDIR:-/tmp}/fresh-workstation.XXXXXX")
installer=""
cleanup() {
    [ -n "$installer" ] && kill -KILL "$installer" 2>/dev/null
    rm -f "$log"
}
trap cleanup EXIT

# The user's session: a login's bare environment, started from the home
# directory as a user starts a downloaded file (./vontaro7-setup).
# shellcheck disable=SC2016
unshare --net chroot "$root" setpriv --reuid="$user" --regid="$user" --init-groups \
    /usr/bin/env -i HOME="$home" USER="$user" LOGNAME="$user" SHELL=/bin/sh \
    PATH=/usr/local/bin:/usr/bin:/bin DISPLAY="$DISPLAY" ${locale:+LANG="$locale"} \
    sh -c 'cd "$HOME" && exec $1 "./$(basename "$0")"' "$package" "$emulator" </dev/null >"$log" 2>&1 &
installer=$!

window=$(timeout 60 xdotool search --sync --onlyvisible --name "$title" 2>/dev/null | head -n 1) || true
if [ -z "$window" ]; then
    cat "$log" >&2
    fail "no window titled \"Vontaro 7 Installer\" appeared within 60 seconds"
fi
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"

# Return accepts the license, the next Return finishes on page 2. A key that
# reaches the window before it takes input is lost, so Return is pressed again
# while the installer still runs, a few seconds apart, at most six times; the
# installer's process ends when the launcher it hands off to is done.
presses=0
while kill -0 "$installer" 2>/dev/null; do
    if [ "$presses" -ge 6 ]; then
        cat "$log" >&2
        fail "the installer did not finish after $presses presses of Return"
    fi
    xdotool key --window "$window" Return 2>/dev/null || xdotool key Return
    presses=$((presses + 1))
    tries=0
    while kill -0 "$installer" 2>/dev/null && [ "$tries" -lt 30 ]; do
        sleep 0.1
        tries=$((tries + 1))
    done
done
status=0
wait "$installer" || status=$?
installer=""

echo "The launcher reported:"
sed 's/^/    /' "$log"
[ "$status" -eq 0 ] || fail "the installer's process ended with status $status"

# examples/product's launcher says where it runs and its program greets.
greeting=$(sed -n 's/^greeting=//p' "$product/share/vontaro/settings.txt")
for expected in "Vontaro sample product installed." "Working directory: $destination" \
    "Launcher: $destination/vontar" "$greeting"; do
    grep -qxF "$expected" "$log" || fail "the launcher did not report \"$expected\""
done

# Every file of the product, byte for byte, with its mode, owned by the user.
(cd "$product" && find . -type f) | while IFS= read -r file; do
    installed="$root$destination/${file#./}"
    [ -f "$installed" ] || fail "$destination/${file#./} was not installed"
    cmp -s "$product/$file" "$installed" || fail "$destination/${file#./} differs from the product"
    [ "$(stat -c %a "$product/$file")" = "$(stat -c %a "$installed")" ] ||
        fail "$destination/${file#./} lost its mode"
    [ "$(stat -c %u "$installed")" = "$uid" ] || fail "$destination/${file#./} is not owned by $user"
done
[ -f "$root$home/.Kestrune_LumbrixSDK_60" ] || fail "no seed file in $home"
echo "check-fresh: $user installed the package into $destination${locale:+ in $locale} and the launcher ran"

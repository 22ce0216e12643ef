#!/bin/sh
# make demo: packages examples/product with mkpackage and starts the package.
# With a display the user walks the wizard. Headless, a private Xvfb with mwm is
# started and BUILD/demo-walk walks the wizard like a user would, saving a
# screenshot of each page into BUILD/demo/ and installing into
# BUILD/demo/installed/Vontaro7. Run as root from a tree that another user could
# change, it installs into a new directory of root's below /tmp instead: the
# installer, run as root, installs only where no one else can change the way to
# the destination. The installer's home is BUILD/demo/home, or the directory
# VONTARO_DEMO_HOME names (make screenshots gives it one made for the run).
#
#   tools/demo.sh [BUILD]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
demo="$build/demo"
package="$demo/vontaro7-setup"

# Whether only root can change the directory and every one above it: each is
# root's, and writable by no one else unless it has the sticky bit (group
# write is allowed to root's group and to staff).
only_root_can_change() {
    dir=$(cd "$1" && pwd -P) || return 1
    staff=$(getent group staff | cut -d: -f3)
    while :; do
        set -- $(stat -c '%u %g %a' "$dir")
        mode=$((0$3))
        [ "$1" = 0 ] || return 1
        if [ $((mode & 01000)) -eq 0 ]; then
            [ $((mode & 02)) -eq 0 ] || return 1
            [ $((mode & 020)) -eq 0 ] || [ "$2" = 0 ] || [ "$2" = "$staff" ] || return 1
        fi
        [ "$dir" = / ] && return 0
        dir=$(dirname "$dir")
    done
}

# The headless walk is built with the tests, on their support library.
if [ -z "${DISPLAY:-}" ] && [ ! -x "$build/demo-walk" ]; then
    echo "demo.sh: $build/demo-walk is missing: it is built with the tests" \
        "(configure $build with VONTARO_TESTS=ON, the default)." >&2
    exit 1
fi

rm -rf "$demo"
mkdir -p "$demo"
product="$here/examples/product"
if [ -z "${DISPLAY:-}" ]; then
    # The headless walk photographs page 3 while the payload streams: give the
    # sample product a few megabytes of incompressible data so that it can.
    product="$demo/product"
    cp -R "$here/examples/product" "$product"
    head -c 3000000 /dev/urandom >"$product/share/vontaro/sample-data.bin"
fi
"$build/mkpackage" "$build/installer" "$product" "$package"
"$build/mkpackage" --check "$package"

if [ -n "${DISPLAY:-}" ]; then
    echo "Starting $package on $DISPLAY; walk the wizard."
    cd "$demo"
    exec "$package"
fi

installed="$demo/installed"
if [ "$(id -u)" = 0 ] && ! only_root_can_change "$demo"; then
    installed=$(mktemp -d /tmp/vontaro-demo.XXXXXX)
    echo "Other users can change $demo: installing into $installed/Vontaro7."
fi
echo "No display: walking the wizard on a private X server."
exec sh "$here/tools/with-xserver.sh" "$build/demo-walk" "$package" "$demo" "$installed" \
    "${VONTARO_DEMO_HOME:-$demo/home}"

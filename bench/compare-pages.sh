#!/bin/sh
# Compares what two installer images show, pixel for pixel: page 1, page 2,
# the posted list, the error dialog, page 3 with the hand-off's error. Each
# image is photographed by BUILD_DIR/page-pictures on a private X server of
# its own (with mwm, in the C locale unless LC_ALL is set), then the pictures
# are compared byte for byte. For changes that must not change what the user
# sees, such as those that spare the start-up round trips to the server.
# With --depth 8 the server's screen is 8-bit PseudoColor, where colours are
# allocated from a colour map (24-bit TrueColor by default); the pictures hold
# the colours shown.
#
#   sh bench/compare-pages.sh [--depth DEPTH] BEFORE_INSTALLER AFTER_INSTALLER [BUILD_DIR]
#
# Exits 0 when every picture is identical; the pictures stay in the printed
# directory.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
depth=24
if [ "${1:-}" = --depth ]; then
    depth=$2
    shift 2
fi
before=$(realpath "$1")
after=$(realpath "$2")
build=$(cd "${3:-$here/../build}" && pwd)

# The photographer is built with the tests, on their support library.
if [ ! -x "$build/page-pictures" ]; then
    echo "compare-pages.sh: $build/page-pictures is missing: it is built with the tests" \
        "(configure $build with VONTARO_TESTS=ON, the default)." >&2
    exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/compare-pages.XXXXXX")
export LC_ALL="${LC_ALL:-C}"
unset XENVIRONMENT XAPPLRESDIR XFILESEARCHPATH XUSERFILESEARCHPATH 2>/dev/null || true

# Both sides run in the same directory: the home suggestion shows its path.
for side in before after; do
    eval image=\$$side
    mkdir "$work/run"
    VONTARO_XSERVER_DEPTH=$depth sh "$here/../tools/with-xserver.sh" "$build/page-pictures" "$image" "$work/run" >/dev/null
    mkdir "$work/$side"
    mv "$work"/run/*.ppm "$work/$side/"
    rm -rf "$work/run"
done

status=0
for picture in "$work"/before/*.ppm; do
    name=$(basename "$picture")
    if cmp -s "$picture" "$work/after/$name"; then
        echo "same:    $name"
    else
        echo "DIFFERS: $name"
        status=1
    fi
done
echo "pictures in $work"
exit "$status"

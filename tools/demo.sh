#!/bin/sh
# make demo: packages examples/product with mkpackage and starts the package.
# With a display the user walks the wizard. Headless, a private Xvfb with mwm is
# started and BUILD/demo-walk walks the wizard like a user would, saving a
# screenshot of each page into BUILD/demo/.
#
#   tools/demo.sh [BUILD]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
demo="$build/demo"
package="$demo/vontaro7-setup"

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

echo "No display: walking the wizard on a private X server."
exec sh "$here/tools/with-xserver.sh" "$build/demo-walk" "$package" "$demo"

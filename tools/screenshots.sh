#!/bin/sh
# Regenerates the pictures in docs/: the wizard walked headless by the demo,
# and the combo box demo program, each on a private X server.
#
#   tools/screenshots.sh [BUILD]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)

env -u DISPLAY sh "$here/tools/demo.sh" "$build"
mkdir -p "$here/docs"
for page in page1-license page2-destination error-empty-destination page3-progress; do
    cp "$build/demo/$page.png" "$here/docs/$page.png"
done

sh "$here/tools/with-xserver.sh" sh -c '
    "$1/combobox-demo" &
    demo=$!
    window=$(xdotool search --sync --onlyvisible --class ComboBoxDemo | head -n 1)
    sleep 1
    import -window "$window" "$2/docs/combobox-demo.png"
    kill "$demo"
' screenshots "$build" "$here"
echo "Pictures written to $here/docs/"

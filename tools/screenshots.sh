#!/bin/sh
# Regenerates the pictures in docs/: the wizard walked headless by the demo,
# and the combo box demo program, each on a private X server.
#
#   tools/screenshots.sh [BUILD]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
# The pictures are the same in whatever locale the run was started.
LC_ALL=C
export LC_ALL

# Page 2 suggests a directory in the installer's home: the pictures show a
# neutral one, /home/demo, made for the run and removed after it, rather than
# a path inside this tree. That takes root and no /home/demo already there;
# otherwise the demo's own home is used, and the picture shows its path.
home=/home/demo
made_home=""
trap '[ -z "$made_home" ] || rm -rf "$made_home"' EXIT
trap 'exit 130' INT TERM
if [ "$(id -u)" = 0 ] && [ -d /home ] && mkdir -m 0755 "$home" 2>/dev/null; then
    made_home=$home
else
    home="$build/demo/home"
    echo "screenshots.sh: cannot make /home/demo for the run (it needs root, and" \
        "/home/demo must not exist yet): the pictures show $home." >&2
fi

VONTARO_DEMO_HOME=$home env -u DISPLAY sh "$here/tools/demo.sh" "$build"
mkdir -p "$here/docs"
for page in page1-license page2-destination error-empty-destination page3-progress; do
    cp "$build/demo/$page.png" "$here/docs/$page.png"
done

sh "$here/tools/with-xserver.sh" sh -c '
    "$1/combobox-demo" &
    demo=$!
    window=$(xdotool search --sync --onlyvisible --class ComboBoxDemo | head -n 1)
    sleep 1
    import -window "$window" +repage "$2/docs/combobox-demo.png"
    kill "$demo"
' screenshots "$build" "$here"
echo "Pictures written to $here/docs/"

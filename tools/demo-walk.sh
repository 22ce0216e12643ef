#!/bin/sh
# Walks the installer's wizard like a user, on the X server named by DISPLAY:
# page 1, page 2 with the combo box list posted, the error dialog for an empty
# destination, then an installation into DEMO_DIR/installed/Vontaro7. Saves a
# screenshot of each step as DEMO_DIR/*.png and reports what the launcher said.
#
#   tools/demo-walk.sh PACKAGE DEMO_DIR
set -eu
package=$1
demo=$2
destination="$demo/installed/Vontaro7"

# A private home, so the seed file lands beside the demo, and a bunzip2 that
# takes its input at about 1 MB a second, so page 3 can be seen at work.
mkdir -p "$demo/home" "$demo/slow-path" "$demo/installed"
cat >"$demo/slow-path/bunzip2" <<'EOF'
#!/bin/sh
perl -e 'while (sysread(STDIN, my $b, 65536)) { syswrite(STDOUT, $b); select(undef, undef, undef, 0.06) }' |
    exec /bin/bunzip2 "$@"
EOF
chmod +x "$demo/slow-path/bunzip2"

# Positions inside the 489 x 350 window, from the page layout: the combo box's
# arrow at the right end of the destination frame, the Finish button at the
# right end of the button row, the text field at the left of the frame.
arrow_x=460; arrow_y=44
text_x=200; text_y=44
finish_x=430; finish_y=298

shot() { # shot NAME WINDOW [extra height below the window]
    eval "$(xdotool getwindowgeometry --shell "$2")"
    import -window root -crop "$((WIDTH + 8))x$((HEIGHT + 30 + ${3:-0}))+$((X - 4))+$((Y - 26))" \
        "$demo/$1.png"
    echo "saved $demo/$1.png"
}

cd "$demo"
HOME="$demo/home" PATH="$demo/slow-path:$PATH" "$package" >"$demo/launcher.log" 2>&1 &
installer=$!

window=$(xdotool search --sync --onlyvisible --name '^Vontaro 7 Installer$' | head -n 1)
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
sleep 1
shot page1-license "$window"

xdotool key Return                       # Accept has the focus: on to page 2
sleep 1
xdotool mousemove --window "$window" $arrow_x $arrow_y click 1
sleep 1
shot page2-destination "$window" 120
xdotool key Escape                       # take the list down again
sleep 0.5

# Empty the destination and press Finish: the error dialog explains.
xdotool mousemove --window "$window" $text_x $text_y click 1
xdotool key Home shift+End BackSpace
xdotool mousemove --window "$window" $finish_x $finish_y click 1
dialog=$(xdotool search --sync --onlyvisible --name '^Error$' | head -n 1)
sleep 1
shot error-empty-destination "$dialog"
xdotool key Return                       # OK
sleep 0.5

xdotool mousemove --window "$window" $text_x $text_y click 1
xdotool type --delay 20 "$destination"
xdotool mousemove --window "$window" $finish_x $finish_y click 1
sleep 1.5
shot page3-progress "$window"

wait "$installer" || true
echo
echo "Installed into $destination:"
ls -l "$destination"
echo
echo "The launcher reported:"
cat "$demo/launcher.log"

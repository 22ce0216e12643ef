# Sourced by bench/startup.sh and bench/remote-display.sh: writes the
# programs whose first page they time, one a line "LABEL|TITLE|COMMAND", to
# the file named by $1: the installer (its command $2), the bare Motif shell,
# and the peers that were built (bench/peers/): the same first page in GTK 3,
# in Qt 5 with and without its GL integration, and in Tk. PEERS=none leaves
# the peers out. $build is the build directory.
first_page_programs() {  # FILE INSTALLER_COMMAND
    {
        echo "installer|Vontaro 7 Installer|$2"
        echo "minimal|Minimal Shell|$build/minimal-shell"
        if [ "${PEERS:-}" != none ]; then
            [ -x "$build/first-page-gtk3" ] &&
                echo "gtk3|First Page GTK 3|$build/first-page-gtk3"
            if [ -x "$build/first-page-qt5" ]; then
                echo "qt5|First Page Qt 5|$build/first-page-qt5"
                echo "qt5-nogl|First Page Qt 5|env QT_XCB_GL_INTEGRATION=none $build/first-page-qt5"
            fi
            [ -x "$build/first-page-tk" ] &&
                echo "tk|First Page Tk|$build/first-page-tk"
        fi
    } >"$1"
    return 0
}

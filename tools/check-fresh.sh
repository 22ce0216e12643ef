#!/bin/sh
# make check-fresh: tries the project as a new user would, on freshly
# bootstrapped Debian machines: on Debian 12 both sides of it, and the
# installer image on the Debian releases before and after the one it is built
# on:
#
#  1. the build machine: a minimal Debian 12 root with a clean clone of the
#     current commit under /root. Nothing is installed there but what the
#     README tells a user to install first; then the README's two commands run
#     as root, with no display and no standard input: `make test`, then
#     `make demo` (headless).
#  2. the user's workstation: a second root from the same base with only an X
#     server and the smallest desktop (xserver-xorg-core xinit twm xterm
#     x11-utils bzip2, no recommended packages, so no Motif). An unprivileged
#     user there runs a package made by the clone's build through to the
#     hand-off to the installed launcher. The X server is an Xvfb on this host,
#     reached only through the bind-mounted /tmp/.X11-unix: the workstation runs
#     in a network namespace of its own, where the host's abstract X socket does
#     not exist.
#  3. other Debian releases (mode `suites`): Debian 11 (bullseye, glibc 2.31)
#     and Debian 13 (trixie, glibc 2.41), each a root that holds only its
#     minimal base, the packages of the README's table of the image's run-time
#     needs and bzip2: no X server and no desktop (the X server is again an
#     Xvfb on this host). There a package made from this checkout's build is
#     installed through its window by keys four times: by an unprivileged user
#     and by root, each in the C and the C.UTF-8 locale.
#  4. arm64 (mode `arm64`): the portable image for aarch64, built as mode
#     `image-aarch64` builds it (below), packed by this checkout's own
#     mkpackage, is installed by keys by an unprivileged user in the C.UTF-8
#     locale under qemu-aarch64-static, on a fresh Debian 12 root that has
#     arm64 as a foreign architecture and, of it, only the packages of the
#     README's run-time table (the arm64 sysroot: the image's loader and
#     libraries in /lib and /usr/lib/aarch64-linux-gnu); the X server is again
#     an Xvfb on this host. qemu is run by its path: no binfmt handler is
#     registered, and the check fails if the machine's handlers changed.
#
# Mode `image-aarch64` (what `make image-aarch64` runs) writes the aarch64
# image, build/aarch64/installer, from this checkout as it is: the checkout is
# bind-mounted at /src into a cross build root, a Debian 12 root with arm64 as
# a foreign architecture inside it (never on the host), crossbuild-essential-arm64,
# cmake and the -dev:arm64 packages of the image's link, and there cmake builds
# it with installer/aarch64-toolchain.cmake. qemu-aarch64-static is taken out of
# its package with dpkg-deb -x into that root, never installed or configured
# there, so nothing registers a binfmt handler.
#
# Only committed work is tried: the clone is of HEAD, so uncommitted changes
# are not in it (the scripts under tools/ that drive the check are taken from
# this checkout as they are).
#
# Each root is a real machine's root as far as the tests can tell: bind-mounted
# onto itself so that it is a mount point, with /proc, /sys, a /dev of its own
# with /dev/pts and /dev/shm, a tmpfs on /run, its own /tmp on disk (as on a
# default Debian 12) and the host's /etc/resolv.conf. Everything is unmounted
# in reverse order and removed on exit, also on failure or interrupt.
#
# The debootstrapped base system of each release is downloaded once and kept as
# a tarball in /var/cache/vontaro-check-fresh/ (outside the clone,
# SUITE-minbase.tar); later runs unpack it instead of downloading it again.
# Remove that directory to get newer bases. The cross build root is cached
# beside them as bookworm-arm64-cross.tar.
#
# Exit status: 0 when every machine passes; 77, after one line saying so, when
# the package mirror cannot be reached or no longer has a release the check
# needs (the line names it): the cases that are not judged; anything else is a
# failure. Must run as root.
#
#   tools/check-fresh.sh [both|build|workstation|suites|arm64|image-aarch64]
#
# `build` checks the build machine only; `workstation` checks the workstation
# only and `suites` the other Debian releases only, each with a package made
# from this checkout's own build (`make` on the host; in a clean clone, as CI
# has, that is the package of the current commit).
#
# Environment: CHECK_FRESH_MIRROR (default http://deb.debian.org/debian),
# CHECK_FRESH_CACHE (default /var/cache/vontaro-check-fresh), TMPDIR for the
# temporary roots (default /var/tmp).
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
what=${1:-both}
case "$what" in
    both|build|workstation|suites|arm64|image-aarch64) ;;
    *) echo "usage: $0 [both|build|workstation|suites|arm64|image-aarch64]" >&2; exit 2 ;;
esac

mirror=${CHECK_FRESH_MIRROR:-http://deb.debian.org/debian}
cache=${CHECK_FRESH_CACHE:-/var/cache/vontaro-check-fresh}
suite=bookworm
base="$cache/$suite-minbase.tar"
# The releases of mode `suites`: the one before and the one after bookworm.
other_suites="bullseye trixie"
# The cross build root of the aarch64 image, and the -dev packages it has for
# arm64 (deps/debian-packages.txt says which link needs each): those of the
# image's link, and those the configuration of the whole tree looks for
# (mkpackage's libarchive and libbz2, the benchmarks' Xdamage) though only the
# image is built.
cross_base="$cache/bookworm-arm64-cross.tar"
cross_dev_packages="libmotif-dev libxt-dev libxpm-dev libx11-dev libxmu-dev libjpeg-dev
    libpng-dev zlib1g-dev libxft-dev libfontconfig-dev libfreetype-dev libxrender-dev
    libxext-dev libsm-dev libice-dev libarchive-dev libbz2-dev libxdamage-dev"
# Where qemu-aarch64-static lies in the cross build root, and in the arm64 root.
qemu_in_root=/usr/local/lib/vontaro-cross/qemu-aarch64-static
name=vontaro-installer
user=workstation-user
path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
x_packages="xserver-xorg-core xinit twm xterm x11-utils bzip2"
unreachable_status=77

say() { echo "check-fresh: $*"; }
die() { echo "check-fresh: FAILED: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || die "must run as root (it makes roots with debootstrap, mounts and chroot)"
for tool in debootstrap wget git chroot unshare mount umount tar; do
    command -v "$tool" >/dev/null 2>&1 || die "$tool is missing: run make deps"
done

# --- Steps and their times -------------------------------------------------

step_name=""
step_start=0
times=""
begin() {
    step_name=$1
    step_start=$(date +%s)
    say "$step_name"
}
finish() {
    seconds=$(( $(date +%s) - step_start ))
    line=$(printf '%4dm%02ds  %s' $((seconds / 60)) $((seconds % 60)) "$step_name")
    times="$times$line
"
    say "done in ${seconds}s: $step_name"
}

# --- The package mirror ----------------------------------------------------

# True when the mirror has the release.
suite_on_mirror() {
    wget -q -T 20 -t 2 -O /dev/null "$mirror/dists/$1/InRelease"
}

mirror_reachable() {
    suite_on_mirror bookworm
}

# Called after a failure of a step that needs the mirror: an unreachable mirror
# (or one that no longer has the release being tried) ends the check unjudged,
# anything else is the step's own failure.
unless_mirror_down() {
    if ! mirror_reachable; then
        echo "check-fresh: the package mirror $mirror cannot be reached; nothing was judged"
        exit $unreachable_status
    fi
    if ! suite_on_mirror "$suite"; then
        echo "check-fresh: the package mirror $mirror has no release $suite; it was not judged"
        exit $unreachable_status
    fi
}

# --- Clean-up --------------------------------------------------------------

work=""
mounts=""      # newest first, one a line
xsocket_made=""

# Records a mount so that the clean-up undoes it, newest first.
mount_at() {
    target=$1
    shift
    mount "$@" "$target"
    mounts="$target
$mounts"
}

# Stops every process still running inside one of our roots (an interrupted
# `make test` leaves its Xvfb behind, which would keep the mounts busy): those
# chrooted into the work directory, and those in the mount namespace of a
# command that in_root is running.
inner=""
stop_processes_in() {
    namespace=""
    [ -n "$inner" ] && namespace=$(readlink "/proc/$inner/ns/mnt" 2>/dev/null)
    [ "$namespace" = "$(readlink /proc/self/ns/mnt)" ] && namespace=""
    for proc in /proc/[0-9]*; do
        root=$(readlink "$proc/root" 2>/dev/null) || continue
        case "$root" in
            "$1"|"$1"/*) kill -KILL "${proc#/proc/}" 2>/dev/null || true; continue ;;
        esac
        [ -n "$namespace" ] && [ "$(readlink "$proc/ns/mnt" 2>/dev/null)" = "$namespace" ] &&
            kill -KILL "${proc#/proc/}" 2>/dev/null
    done
    return 0
}

# True while anything is mounted at or below the directory.
has_mounts_below() {
    awk -v dir="$1" '$5 == dir || index($5, dir "/") == 1 { found = 1 } END { exit !found }' \
        /proc/self/mountinfo
}

cleanup() {
    status=$?
    trap - EXIT INT TERM
    # Every step below is tried, whatever failed before it.
    set +e
    if [ -n "$work" ]; then
        stop_processes_in "$work"
        printf '%s' "$mounts" | while IFS= read -r target; do
            [ -n "$target" ] || continue
            umount "$target" 2>/dev/null || umount -l "$target" ||
                echo "check-fresh: cannot unmount $target" >&2
        done
        # Whatever else is left below (debootstrap mounts /proc and /sys in
        # the root it makes), deepest first.
        awk -v dir="$work" 'index($5, dir "/") == 1 { print $5 }' /proc/self/mountinfo |
            sort -r | while IFS= read -r target; do
                umount "$target" 2>/dev/null || umount -l "$target" || true
            done
        # Never remove a tree while anything is still mounted in it: a bind
        # mount would take the host's own files with it.
        if has_mounts_below "$work"; then
            echo "check-fresh: $work still has mounts; left in place" >&2
        else
            rm -rf --one-file-system "$work"
        fi
    fi
    [ -n "$xsocket_made" ] && rmdir /tmp/.X11-unix 2>/dev/null
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# --- Roots -----------------------------------------------------------------

# The base system: unpacked from the cache, or bootstrapped from the mirror
# and then cached for later runs.
fetch_base() {
    if [ -f "$base" ]; then
        say "using the cached base system $base"
        return
    fi
    begin "debootstrap --variant=minbase $suite from $mirror (cached in $cache for later runs)"
    mkdir -p "$cache"
    seed="$work/seed"
    if ! debootstrap --variant=minbase "$suite" "$seed" "$mirror" >"$work/debootstrap.log" 2>&1; then
        unless_mirror_down
        tail -n 30 "$work/debootstrap.log" >&2
        die "debootstrap failed (log above)"
    fi
    tar --numeric-owner --xattrs --xattrs-include='*' -C "$seed" -cf "$base.part" .
    mv "$base.part" "$base"
    rm -rf --one-file-system "$seed"
    finish
}

# Makes a machine's root at $1 from the base and mounts what a running Debian
# system has mounted.
make_root() {
    root=$1
    mkdir "$root"
    tar --numeric-owner --xattrs --xattrs-include='*' -C "$root" -xpf "$base"

    # A root that is a mount point, as a real machine's is: the tests read the
    # mount table and make private mount namespaces of their own. Private, so
    # that nothing mounted inside reaches the host's mount table.
    mount_at "$root" --bind "$root"
    mount --make-private "$root"
    mount_at "$root/proc" -t proc -o nosuid,nodev,noexec proc
    mount_at "$root/sys" -t sysfs -o nosuid,nodev,noexec sysfs

    # A /dev of its own: the host's devices are neither shared nor changed.
    mount_at "$root/dev" -t tmpfs -o nosuid,mode=0755,size=1m dev
    mknod -m 0666 "$root/dev/null" c 1 3
    mknod -m 0666 "$root/dev/zero" c 1 5
    mknod -m 0666 "$root/dev/full" c 1 7
    mknod -m 0666 "$root/dev/random" c 1 8
    mknod -m 0666 "$root/dev/urandom" c 1 9
    mknod -m 0666 "$root/dev/tty" c 5 0
    ln -s /proc/self/fd "$root/dev/fd"
    ln -s /proc/self/fd/0 "$root/dev/stdin"
    ln -s /proc/self/fd/1 "$root/dev/stdout"
    ln -s /proc/self/fd/2 "$root/dev/stderr"
    ln -s pts/ptmx "$root/dev/ptmx"
    mkdir "$root/dev/pts" "$root/dev/shm"
    mount_at "$root/dev/pts" -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 devpts
    mount_at "$root/dev/shm" -t tmpfs -o nosuid,nodev,mode=1777 shm
    mount_at "$root/run" -t tmpfs -o nosuid,nodev,mode=0755 run
    mkdir -m 1777 "$root/run/lock"

    # The mirror the check was given, whichever the cached base came from.
    echo "deb $mirror $suite main" >"$root/etc/apt/sources.list"
    rm -f "$root/etc/resolv.conf"
    cp -L /etc/resolv.conf "$root/etc/resolv.conf"
}

# Runs a shell command as root inside a root, with the bare environment a root
# login has and no standard input. The command gets a mount namespace of its
# own whose root really is the machine's root (pivot_root, the host's tree
# detached), not a chroot inside the host's tree: a program that enters another
# mount namespace (nsenter, as the tests do) lands in the machine's root, not
# in the host's. It runs in the background so that an interrupt reaches the
# clean-up, which stops everything left in that namespace; the command itself
# starts with every signal at its default, as a login would (a background job
# of a script has SIGINT and SIGQUIT ignored).
in_root() {
    # shellcheck disable=SC2016
    unshare --mount --propagation private /bin/sh -c '
        set -e
        cd "$1"
        mkdir .host-root
        pivot_root . .host-root
        cd /
        /usr/bin/umount -l /.host-root
        rmdir /.host-root
        shift
        exec /usr/bin/env --default-signal -i HOME=/root PATH="$1" TERM=dumb /bin/sh -c "$2"
    ' in-root "$1" "$path" "$2" </dev/null &
    inner=$!
    inner_status=0
    wait "$inner" || inner_status=$?
    inner=""
    return "$inner_status"
}

# The line the README gives for a truly fresh machine, to run before `make`
# exists: an indented `apt-get update && apt-get install -y ...` line.
first_line() {
    sed -n 's/^[[:space:]]\{1,\}\(apt-get update && apt-get install -y [-a-z0-9.+ ]*[a-z0-9]\).*/\1/p' \
        "$1" | head -n 1
}

# True when every package of the list is installed in the root.
deps_installed() {
    # shellcheck disable=SC2016,SC2046
    chroot "$1" dpkg-query -W -f='${Status}\n' \
        $(grep -v '^[[:space:]]*#' "$2" | tr -s ' \t' '\n' | grep -v '^$') 2>/dev/null |
        awk '$3 != "installed" { bad = 1 } END { exit bad }'
}

# --- The build machine -----------------------------------------------------

check_build_machine() {
    root1="$work/build-machine"
    begin "build machine: a fresh root from the base system"
    make_root "$root1"
    finish

    begin "build machine: clean clone of $commit in /root/$name"
    clone="$root1/root/$name"
    git clone -q --no-hardlinks "$here" "$clone"
    [ "$(git -C "$clone" rev-parse HEAD)" = "$commit" ] ||
        die "the clone is not at $commit (HEAD of $here)"
    finish

    line=$(first_line "$clone/README.md")
    [ -n "$line" ] ||
        die "README.md gives no line to run first on a fresh machine (apt-get update && apt-get install -y ...)"
    begin "build machine: the README's first line: $line"
    in_root "$root1" "$line" || { unless_mirror_down; die "$line failed"; }
    finish

    begin "build machine: make test (in /root/$name, as root, no display)"
    if ! in_root "$root1" "cd /root/$name && make test"; then
        # Its first act installs the listed packages: only when that is what
        # could not be done is an unreachable mirror the reason.
        deps_installed "$root1" "$clone/deps/debian-packages.txt" || unless_mirror_down
        die "make test failed on the fresh build machine"
    fi
    finish

    begin "build machine: make demo (headless)"
    in_root "$root1" "cd /root/$name && make demo" || die "make demo failed on the fresh build machine"
    [ -x "$clone/build/demo/installed/Vontaro7/vontar" ] ||
        die "make demo installed nothing into build/demo/installed/Vontaro7"
    finish

    begin "build machine: a package of examples/product from the clone's build"
    in_root "$root1" "cd /root/$name && build/mkpackage build/installer examples/product /root/vontaro7-setup" ||
        die "mkpackage failed"
    cp "$root1/root/vontaro7-setup" "$work/vontaro7-setup"
    product="$clone/examples/product"
    finish
}

# --- The workstation -------------------------------------------------------

# The host's X socket directory, bind-mounted into a root: the one way its
# programs reach the Xvfb that with-xserver.sh starts on the host.
bind_x_sockets() {
    if [ ! -d /tmp/.X11-unix ]; then
        mkdir -m 1777 /tmp/.X11-unix
        xsocket_made=1
    fi
    mkdir -p "$1/tmp/.X11-unix"
    mount_at "$1/tmp/.X11-unix" --bind /tmp/.X11-unix
}

# Without the build machine, the package comes from this checkout's own build.
package_on_host() {
    begin "host: a package of examples/product from this checkout's build"
    { make -C "$here" configure && cmake --build "$here/build" -j 2 --target installer mkpackage; } \
        >"$work/host-build.log" 2>&1 || { cat "$work/host-build.log" >&2; die "the host build failed"; }
    "$here/build/mkpackage" "$here/build/installer" "$here/examples/product" "$work/vontaro7-setup"
    product="$here/examples/product"
    finish
}

check_workstation() {
    root2="$work/workstation"
    begin "workstation: a fresh root with only $x_packages"
    make_root "$root2"
    in_root "$root2" "apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $x_packages" ||
        { unless_mirror_down; die "the X packages could not be installed on the workstation"; }
    # The image must start without Motif: a workstation that has it proves nothing.
    if in_root "$root2" "ldconfig -p | grep 'libXm\\.so'"; then
        die "the workstation root has the Motif library; the check would prove nothing"
    fi
    in_root "$root2" "useradd --create-home --shell /bin/sh $user" || die "useradd failed"
    home=$(in_root "$root2" "getent passwd $user" | cut -d: -f6)
    cp "$work/vontaro7-setup" "$root2$home/vontaro7-setup"
    in_root "$root2" "chown $user: $home/vontaro7-setup && chmod 0755 $home/vontaro7-setup"
    finish

    begin "workstation: $user installs the package against an Xvfb on the host"
    bind_x_sockets "$root2"
    sh "$here/tools/with-xserver.sh" \
        sh "$here/tools/fresh-workstation-walk.sh" "$root2" "$user" "$home/vontaro7-setup" "$product" ||
        die "the package did not install on the workstation (see above)"
    finish
}

# --- Other Debian releases ------------------------------------------------

# The Debian packages of the README's table of what the image needs at run
# time, one a line.
readme_runtime_packages() {
    awk '/^### What the installer image needs at run time/ { inside = 1; next }
         inside && /^#/ { exit }
         inside && /^\| [a-z0-9]/ { print $2 }' "$here/README.md"
}

# A root of the release with its minimal base, the README's run-time packages
# and bzip2 (the extraction's): the package is installed there by keys, by an
# unprivileged user and by root, in the C and the C.UTF-8 locale.
check_other_release() {
    suite=$1
    base="$cache/$suite-minbase.tar"
    suite_on_mirror "$suite" || unless_mirror_down
    fetch_base
    root3="$work/$suite"
    packages="$(readme_runtime_packages | tr '\n' ' ')bzip2"
    [ "$packages" != bzip2 ] || die "README.md has no table of what the installer image needs at run time"
    begin "$suite: a fresh root with only $packages"
    make_root "$root3"
    in_root "$root3" "apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $packages" ||
        { unless_mirror_down; die "the image's run-time packages could not be installed on $suite"; }
    # The toolkit the image carries inside must not be there to be found. (Its
    # libpng may be: FreeType, which Xft needs, needs it.)
    if in_root "$root3" "ldconfig -p | grep 'libXm\\.so\\|libXt\\.so'"; then
        die "the $suite root has a library the image is meant to carry; the check would prove nothing"
    fi
    in_root "$root3" "useradd --create-home --shell /bin/sh $user" || die "useradd failed"
    home=$(in_root "$root3" "getent passwd $user" | cut -d: -f6)
    for owner in "$user:$home" "root:/root"; do
        cp "$work/vontaro7-setup" "$root3${owner#*:}/vontaro7-setup"
        in_root "$root3" "chown ${owner%%:*}: ${owner#*:}/vontaro7-setup && chmod 0755 ${owner#*:}/vontaro7-setup"
    done
    bind_x_sockets "$root3"
    finish

    for session in "$user C.UTF-8" "root C" "$user C" "root C.UTF-8"; do
        who=${session% *}
        locale=${session#* }
        [ "$who" = root ] && at=/root || at=$home
        begin "$suite: $who installs the package in the $locale locale"
        sh "$here/tools/with-xserver.sh" \
            sh "$here/tools/fresh-workstation-walk.sh" "$root3" "$who" "$at/vontaro7-setup" "$product" \
            "$locale" || die "the package did not install on $suite as $who in $locale (see above)"
        # The next session starts from a machine without the product.
        in_root "$root3" "rm -rf /usr/local/Vontaro7 $at/Vontaro7 $at/.Kestrune_LumbrixSDK_60"
        finish
    done
}

# --- arm64 -----------------------------------------------------------------

# The machine's binfmt handlers and foreign architectures, as one text: the
# aarch64 build and check must leave both as they found them.
machine_emulation() {
    ls -A /proc/sys/fs/binfmt_misc 2>/dev/null
    echo "foreign architectures: $(dpkg --print-foreign-architectures 2>/dev/null | tr '\n' ' ')"
}

# The cross build root: unpacked from the cache, or made from the Debian 12
# base and then cached for later runs.
fetch_cross_base() {
    if [ -f "$cross_base" ]; then
        say "using the cached cross build root $cross_base"
        return
    fi
    suite=bookworm
    base="$cache/$suite-minbase.tar"
    fetch_base
    begin "cross build root: arm64, crossbuild-essential-arm64 and the image's -dev:arm64 packages (cached as $cross_base)"
    seed="$work/cross-seed"
    make_root "$seed"
    dev=$(for package in $cross_dev_packages; do printf '%s:arm64 ' "$package"; done)
    # qemu-user-static's own scripts would register its binfmt handlers on
    # the whole machine (the kernel's are not per root): its package is only
    # downloaded and unpacked, and the one program taken out of it.
    in_root "$seed" "dpkg --add-architecture arm64 && apt-get update &&
        DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
            crossbuild-essential-arm64 cmake make pkg-config $dev &&
        cd /tmp && apt-get download qemu-user-static && dpkg-deb -x qemu-user-static_*.deb qemu &&
        mkdir -p ${qemu_in_root%/*} && cp qemu/usr/bin/qemu-aarch64-static $qemu_in_root &&
        rm -rf qemu qemu-user-static_*.deb && apt-get clean" ||
        { unless_mirror_down; die "the cross build root could not be made"; }
    # Archived through a bind mount of the root alone, which shows none of the
    # file systems mounted inside it: their mount points are archived as the
    # base has them.
    mkdir "$work/cross-seed-view"
    mount_at "$work/cross-seed-view" --bind "$seed"
    tar --numeric-owner --xattrs --xattrs-include='*' -C "$work/cross-seed-view" \
        -cf "$cross_base.part" .
    mv "$cross_base.part" "$cross_base"
    finish
}

# The shared libraries of the README's table of the image's run-time needs,
# one a line, with aarch64's loader in place of x86-64's.
readme_aarch64_libraries() {
    awk -F'|' '/^### What the installer image needs at run time/ { inside = 1; next }
         inside && /^#/ { exit }
         inside && /^\| [a-z0-9]/ { n = split($3, names, ","); for (i = 1; i <= n; i++) print names[i] }' \
        "$here/README.md" | tr -d ' ' | sed 's/^ld-linux-x86-64\.so\.2$/ld-linux-aarch64.so.1/' | sort
}

# Holds an aarch64 image to the portable image's floor and table: no symbol
# version asked of any library but glibc, none of glibc above GLIBC_2.17, and
# NEEDED entries exactly the README's table's (aarch64's loader in place of
# x86-64's). Each breach is named.
image_within_floor_and_table() {
    needed=$(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort)
    table=$(readme_aarch64_libraries)
    [ -n "$table" ] || die "README.md has no table of what the installer image needs at run time"
    if [ "$needed" != "$table" ]; then
        printf '%s\n' "$needed" >"$work/needed"
        printf '%s\n' "$table" >"$work/table"
        die "the aarch64 image's NEEDED entries (<) differ from the README's table (>):
$(diff "$work/needed" "$work/table")"
    fi
    above=$(readelf -V --wide "$1" | awk '
        /Version needs section/ { inside = 1; next }
        /^Version/ { inside = 0 }
        inside && / Name: / {
            for (i = 1; i <= NF; i++) if ($i == "Name:") name = $(i + 1)
            if (name !~ /^GLIBC_[0-9]/) { print name; next }
            split(substr(name, 7), part, ".")
            if (part[1] > 2 || (part[1] == 2 && part[2] > 17)) print name
        }')
    [ -z "$above" ] || die "the aarch64 image asks for versions above the floor: $(echo $above)"
}

# Writes build/aarch64/installer from this checkout as it is, in a root made
# from the cross build root.
build_image_aarch64() {
    fetch_cross_base
    base="$cross_base"
    cross="$work/cross"
    begin "cross build root: build/aarch64/installer from $here"
    make_root "$cross"
    mkdir -p "$here/build/aarch64" "$cross/src"
    mount_at "$cross/src" --bind "$here"
    in_root "$cross" "cmake -S /src -B /src/build/aarch64 -DCMAKE_TOOLCHAIN_FILE=/src/installer/aarch64-toolchain.cmake \
            -DVONTARO_TESTS=OFF >/src/build/aarch64/configure.log 2>&1 &&
        cmake --build /src/build/aarch64 -j 2 --target installer >/src/build/aarch64/build.log 2>&1" ||
        { tail -n 30 "$here/build/aarch64/configure.log" "$here/build/aarch64/build.log" >&2 2>/dev/null
          die "the aarch64 image could not be built (logs in build/aarch64/)"; }
    file -b "$here/build/aarch64/installer" | grep -q 'ARM aarch64' ||
        die "build/aarch64/installer is not an aarch64 program"
    image_within_floor_and_table "$here/build/aarch64/installer"
    say "build/aarch64/installer: $(stat -c %s "$here/build/aarch64/installer") bytes, no import above GLIBC_2.17, NEEDED as the README's table"
    finish
}

# The aarch64 image's package installed by an unprivileged user in C.UTF-8,
# under qemu-aarch64-static, on a root whose arm64 part is only the README's
# run-time packages.
check_arm64() {
    build_image_aarch64
    cp "$cross$qemu_in_root" "$work/qemu-aarch64-static"

    begin "host: a package of examples/product with build/aarch64/installer, by this checkout's mkpackage"
    { make -C "$here" configure && cmake --build "$here/build" -j 2 --target mkpackage; } \
        >"$work/host-build.log" 2>&1 || { cat "$work/host-build.log" >&2; die "the host build failed"; }
    "$here/build/mkpackage" "$here/build/aarch64/installer" "$here/examples/product" \
        "$work/vontaro7-setup" || die "mkpackage could not pack the aarch64 image"
    "$here/build/mkpackage" --check "$work/vontaro7-setup" | grep -qx 'installer arch: *aarch64' ||
        die "mkpackage --check does not say the package's installer is for aarch64"
    product="$here/examples/product"
    finish

    suite=bookworm
    base="$cache/$suite-minbase.tar"
    root4="$work/arm64"
    packages="$(readme_runtime_packages | sed 's/$/:arm64/' | tr '\n' ' ')bzip2"
    [ "$packages" != bzip2 ] || die "README.md has no table of what the installer image needs at run time"
    begin "arm64: a fresh root with arm64 and only $packages"
    make_root "$root4"
    in_root "$root4" "dpkg --add-architecture arm64 && apt-get update &&
        DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $packages" ||
        { unless_mirror_down; die "the image's arm64 run-time packages could not be installed"; }
    if in_root "$root4" "ls /usr/lib/aarch64-linux-gnu | grep 'libXm\\.so\\|libXt\\.so'"; then
        die "the arm64 root has a library the image is meant to carry; the check would prove nothing"
    fi
    mkdir -p "$root4${qemu_in_root%/*}"
    cp "$work/qemu-aarch64-static" "$root4$qemu_in_root"
    in_root "$root4" "useradd --create-home --shell /bin/sh $user" || die "useradd failed"
    home=$(in_root "$root4" "getent passwd $user" | cut -d: -f6)
    cp "$work/vontaro7-setup" "$root4$home/vontaro7-setup"
    in_root "$root4" "chown $user: $home/vontaro7-setup && chmod 0755 $home/vontaro7-setup"
    bind_x_sockets "$root4"
    finish

    begin "arm64: $user installs the package under qemu-aarch64-static in the C.UTF-8 locale"
    sh "$here/tools/with-xserver.sh" \
        sh "$here/tools/fresh-workstation-walk.sh" "$root4" "$user" "$home/vontaro7-setup" "$product" \
        C.UTF-8 "$qemu_in_root" || die "the aarch64 package did not install under qemu (see above)"
    finish
}

# --- The run ---------------------------------------------------------------

commit=$(git -C "$here" rev-parse HEAD)
if ! git -C "$here" diff --quiet HEAD 2>/dev/null; then
    case "$what" in
        both|build) say "note: uncommitted changes are not checked; the clone is of $commit" ;;
        image-aarch64) ;;
        *) say "note: the package is made from this checkout with its uncommitted changes" ;;
    esac
fi

work=$(mktemp -d "${TMPDIR:-/var/tmp}/vontaro-check-fresh.XXXXXX")
chmod 0755 "$work"

# Every step needs the mirror (at least for apt-get update), so an unreachable
# one is told at once, before anything is built.
mirror_reachable || unless_mirror_down

product=""
case "$what" in
    both) fetch_base; check_build_machine; check_workstation ;;
    build) fetch_base; check_build_machine ;;
    workstation) fetch_base; package_on_host; check_workstation ;;
    suites)
        # A release the mirror no longer has is told before anything is built.
        for suite in $other_suites; do
            suite_on_mirror "$suite" || unless_mirror_down
        done
        package_on_host
        for release in $other_suites; do
            check_other_release "$release"
        done
        ;;
    arm64|image-aarch64)
        emulation=$(machine_emulation)
        if [ "$what" = arm64 ]; then check_arm64; else build_image_aarch64; fi
        [ "$(machine_emulation)" = "$emulation" ] ||
            die "the machine's binfmt handlers or foreign architectures changed: $(machine_emulation)"
        ;;
esac

say "passed. Times on this machine:"
printf '%s' "$times"

#!/bin/sh
# Runs a command on a machine that looks as if it had no Motif: meant to be
# started as "unshare --mount -- sh without-motif.sh COMMAND [ARGS...]" by root.
# In that private mount namespace every shared object of libXm and libXt is
# covered by an empty file (/dev/null), so a program that needs them cannot be
# loaded. The command then replaces this shell, keeping its process ID.
set -u

# The machine's own library directory: x86_64-linux-gnu on x86-64,
# aarch64-linux-gnu on arm64.
libdir=/usr/lib/$(gcc -print-multiarch)

fail() {
    echo "without-motif: $*" >&2
    exit 125
}

# Mounts made here must not leak back into the machine's own namespace.
mount --make-rprivate / || fail "cannot make the mounts private (not root, or no mount namespace)"

hidden=""
for library in "$libdir"/libXm.so* "$libdir"/libXt.so*; do
    [ -e "$library" ] || continue
    real=$(readlink -f "$library") || fail "cannot resolve $library"
    case " $hidden " in
    *" $real "*) continue ;;
    esac
    mount --bind /dev/null "$real" || fail "cannot cover $real"
    hidden="$hidden $real"
done
[ -n "$hidden" ] || fail "no libXm or libXt found in $libdir"

exec "$@"

#!/bin/sh
# make deb: the Debian package of the packager's kit, mkpackage with the
# installer image it packages, its manual page, copyright and changelog.
#
#   sh tools/make-deb.sh BUILD_DIR OUT_DIR
#
# Writes OUT_DIR/vontaro-mkpackage_<version>_<arch>.deb from what BUILD_DIR
# built. Every byte is fixed by the sources: file times from
# SOURCE_DATE_EPOCH, or else the commit's time, fixed modes and owners, the
# manual page and changelog compressed with gzip -9n, and names sorted, so
# that two builds of the same commit give the same package. mkpackage is
# stripped; the installer image comes stripped from the build (and is
# stripped here when it does not). Depends is
# worked out by dpkg-shlibdeps for mkpackage alone: the installer image is
# data to it, with its libraries on the machine where a package runs.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)

name=vontaro-mkpackage
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$here" log -1 --format=%ct 2>/dev/null || echo 0)}

stage=$(mktemp -d "${TMPDIR:-/tmp}/vontaro-deb.XXXXXX")
trap 'rm -rf "$stage"' EXIT
root=$stage/root
doc=$root/usr/share/doc/$name
umask 022
mkdir -p "$root/DEBIAN" "$doc" "$root/usr/share/lintian/overrides"

# The kit as `cmake --install` lays it out: mkpackage, the installer image
# where mkpackage looks for it, the manual page.
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
strip --remove-section=.comment --remove-section=.note "$root/usr/bin/mkpackage"
# A build without the portable image (the sanitizers') leaves it unstripped.
if readelf -S "$root/usr/lib/vontaro/installer" | grep -q '\.symtab'; then
    strip --remove-section=.comment --remove-section=.note "$root/usr/lib/vontaro/installer"
fi
gzip -9n "$root/usr/share/man/man1/mkpackage.1"
gzip -9n <"$here/mkpackage/debian/changelog" >"$doc/changelog.gz"
# The README: the workflow, the messages and the launcher's contract.
gzip -9n <"$here/README.md" >"$doc/README.md.gz"
cp "$here/mkpackage/debian/copyright" "$doc/copyright"
cp "$here/mkpackage/debian/lintian-overrides" "$root/usr/share/lintian/overrides/$name"

# dpkg-shlibdeps reads the package's name from a control file of the source.
mkdir -p "$stage/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$name" "$name" >"$stage/debian/control"
shlibs=$(cd "$stage" && dpkg-shlibdeps -O "root/usr/bin/mkpackage" | sed -n 's/^shlibs:Depends=//p')

# Installed-Size as dpkg counts it: each file's size in KiB, rounded up, and
# one for each directory.
size=$(cd "$root" && find usr \( -type f -printf '%s\n' \) -o \( -type d -printf '1024\n' \) |
    awk '{ total += int(($1 + 1023) / 1024) } END { print total }')

cat >"$root/DEBIAN/control" <<CONTROL
Package: $name
Version: $version
Architecture: $arch
Maintainer: Vontaro installer developers <installer@vontaro.invalid>
Installed-Size: $size
Depends: $shlibs, bzip2
Section: devel
Priority: optional
Description: makes self-extracting Vontaro 7 installer packages
 mkpackage joins the Vontaro 7 installer image and a product directory into
 one package file that installs the product on an X workstation through a
 Motif wizard.
 .
 It also checks, lists and unpacks package files without a display, reading
 them exactly as tar will unpack them, and refuses products and packages
 that would write outside the destination or hand out privileges.
CONTROL
(cd "$root" && find usr -type f | LC_ALL=C sort | xargs md5sum) >"$root/DEBIAN/md5sums"

find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$root/usr/bin/mkpackage" "$root/usr/lib/vontaro/installer"
find "$root" -exec touch -h -d "@$epoch" {} +

deb="$out/${name}_${version}_${arch}.deb"
SOURCE_DATE_EPOCH=$epoch dpkg-deb --root-owner-group -Zxz -z9 -Sextreme --threads-max=1 \
    --build "$root" "$deb" >/dev/null
echo "$deb"

# The portable image for aarch64, cross-built on an x86-64 Debian 12 root that
# has arm64 as a foreign architecture, GCC's aarch64-linux-gnu cross compilers
# and the toolkit's -dev:arm64 packages (tools/check-fresh.sh image-aarch64,
# which `make image-aarch64` runs). The link is the portable image's own
# (link_portable_image); pkg-config reads the arm64 packages' files only.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)

# Thin wrapper around CMake. `make` builds into build/, `make test` runs the
# whole suite on a private X server, `make demo` packages the sample product
# and starts it, `make deb` makes the Debian package of mkpackage and the
# installer image. `make test-sanitize` runs the suite again, built with the
# address and undefined-behaviour sanitizers in build-asan/. `make check-fresh`
# (as root) tries the committed HEAD on freshly bootstrapped Debian 12 roots:
# the README's two commands on a build machine, a package installed by an
# unprivileged user on a minimal X workstation. `make check-releases` (as root)
# installs a package of this build by keys on Debian 11 and Debian 13 roots
# that hold only the image's run-time libraries, as a user and as root, in the
# C and the C.UTF-8 locale. `make image-aarch64` (as root) writes the portable
# image for aarch64, build/aarch64/installer, in a cached Debian 12 cross build
# root; `make check-arm64` (as root) installs its package by keys under
# qemu-aarch64-static against an arm64 root.
BUILD ?= build
SANITIZE_BUILD ?= build-asan
JOBS ?= $(shell nproc)

.PHONY: all deps configure test test-sanitize check-fresh check-releases image-aarch64 check-arm64 \
	demo screenshots deb clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

deps:
	sh tools/ensure-deps.sh

configure:
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD)

test: deps
	$(MAKE) all
	sh tools/with-xserver.sh ctest --test-dir $(BUILD) --output-on-failure -j 2 --timeout 600

# Any sanitizer report fails the test that provoked it: the first error stops
# the program, and a leak changes its exit status. Leaks inside the X libraries
# are suppressed as listed and explained in the suppression file. The toolkit
# libraries keep no frame pointers, so allocations are traced the slow way:
# otherwise a leak's stack ends in XtMalloc and never names our caller.
SANITIZER_ENV = \
	ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:fast_unwind_on_malloc=0:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tools/sanitizer-suppressions/lsan.supp:print_suppressions=0

# Every suite runs sanitized, the black-box ones against the sanitized
# installer, but the portable-image tests: they exist to test the statically
# linked, stripped image, which this build does not make (it links the
# installer like the tests, against the shared toolkit).
SANITIZE_SKIP = (^|/)PortableImageTest\.

test-sanitize: deps
	@test -f $(SANITIZE_BUILD)/CMakeCache.txt || cmake -S . -B $(SANITIZE_BUILD) \
		-DCMAKE_BUILD_TYPE=Debug -DVONTARO_SANITIZE=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	$(SANITIZER_ENV) sh tools/with-xserver.sh \
		ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j 2 --timeout 900 -E '$(SANITIZE_SKIP)'

# The script exits with status 77 when the package mirror cannot be reached;
# make shows that as "Error 77" and exits with its own status 2, so .ci/run
# calls the script itself to tell that case apart.
check-fresh: deps
	sh tools/check-fresh.sh

# The same holds for this one (status 77 also when the mirror no longer has
# Debian 11 or 13; the script's last line names the release).
check-releases: deps
	sh tools/check-fresh.sh suites

# The cross build uses the checkout as it is, uncommitted changes included.
# Status 77 here too when the mirror cannot be reached.
image-aarch64: deps
	sh tools/check-fresh.sh image-aarch64

check-arm64: deps
	sh tools/check-fresh.sh arm64

# The demo and the pictures are made in the C locale, whatever the developer's
# own is: the README's pictures do not depend on it.
demo: deps
	$(MAKE) all
	LC_ALL=C sh tools/demo.sh $(BUILD)

# The packager's kit as a Debian package, build/vontaro-mkpackage_*.deb.
deb: all
	cmake --build $(BUILD) --target deb

# Regenerates the README's pictures in docs/.
screenshots: deps
	$(MAKE) all
	LC_ALL=C sh tools/screenshots.sh $(BUILD)

clean:
	rm -rf $(BUILD)

# Thin wrapper around CMake. `make` builds into build/, `make test` runs the
# whole suite on a private X server, `make demo` packages the sample product
# and starts it.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure test demo clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

deps:
	sh tools/ensure-deps.sh

configure:
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD)

test: deps
	$(MAKE) all
	sh tools/with-xserver.sh ctest --test-dir $(BUILD) --output-on-failure -j 2 --timeout 600

demo: deps
	$(MAKE) all
	sh tools/demo.sh $(BUILD)

clean:
	rm -rf $(BUILD)

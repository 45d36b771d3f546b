# BoardKeep: `make run` builds the door and starts a local logon in ./run; `make test` builds
# everything and runs every test. Both install what they need on Debian 12 when run as root.
# `make install` (PREFIX, default /usr/local; DESTDIR for a staged install) installs the door,
# `make uninstall` removes what it installed, `make package` builds a Debian package in $(BUILD).
BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
DESTDIR ?=
# Extra CMake options for the build folder, e.g. BK_CMAKE_FLAGS=-DBK_WERROR=ON (CI). Given on the
# command line, they configure the folder again so an existing one takes them too.
BK_CMAKE_FLAGS ?=

.PHONY: all deps build run test bench fuzz clean install uninstall package

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD)/build.ninja: CMakeLists.txt
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(BK_CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	$(if $(strip $(BK_CMAKE_FLAGS)),cmake -S . -B $(BUILD) $(BK_CMAKE_FLAGS))
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash scripts/run-local.sh $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The benchmarks are not in the default build: this turns them on in $(BUILD), builds, runs them.
bench: deps $(BUILD)/build.ninja
	cmake -S . -B $(BUILD) -DBK_BENCH=ON $(BK_CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	@bash bench/run.sh $(BUILD)

fuzz: deps
	@bash fuzz/run.sh

install: build
	$(if $(filter /%,$(PREFIX)),,$(error PREFIX must be an absolute path, not '$(PREFIX)'))
	DESTDIR="$(if $(DESTDIR),$(abspath $(DESTDIR)))" cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall:
	@bash scripts/uninstall.sh "$(BUILD)" "$(PREFIX)" "$(if $(DESTDIR),$(abspath $(DESTDIR)))"

package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)

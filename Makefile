# Thin wrapper over CMake. `make` builds build/pikosel; `make test` installs
# what is missing (as root, on Debian), builds and runs every test.
BUILD      ?= build
GENERATOR  ?= $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX     ?= /usr/local
CMAKE_ARGS ?=

# Debian packages the build and the tests use.
DEB_PACKAGES = cmake g++ make ninja-build pkg-config libgtest-dev libncurses-dev \
               ncurses-term tmux screen clang libclang-rt-14-dev locales

.PHONY: all build run test deps clean install fuzz bench deb

all: build

$(BUILD)/build.ninja $(BUILD)/Makefile:
	cmake -S . -B $(BUILD) -G "$(GENERATOR)" -DCMAKE_INSTALL_PREFIX=$(PREFIX) \
	  $(if $(CI),-DPIKOSEL_WERROR=ON) $(CMAKE_ARGS)

build: deps-build $(BUILD)/$(if $(filter Ninja,$(GENERATOR)),build.ninja,Makefile)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	cd examples && ../$(BUILD)/pikosel

test: deps build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

# Installs what is missing; only root can, others are told what to install.
deps-build:
	@scripts/install-deps.sh cmake g++ make ninja-build pkg-config libgtest-dev libncurses-dev

deps:
	@scripts/install-deps.sh $(DEB_PACKAGES)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD)

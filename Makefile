# Thin wrapper over CMake. `make` builds build/pikosel and installs nothing
# (it names the packages that are missing); `make run` and `make test`
# install what is missing (as root, on Debian) and then build.
BUILD      ?= build
GENERATOR  ?= $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX     ?= /usr/local
CMAKE_ARGS ?=

# Debian packages the build and the tests use.
DEB_PACKAGES = cmake g++ make ninja-build pkg-config libgtest-dev libncurses-dev libbenchmark-dev \
               ncurses-term tmux screen clang libclang-rt-14-dev locales dpkg-dev file lintian

.PHONY: all build run test test-unit deps deps-build check-build-deps clean install fuzz bench differential deb asan tsan format tidy format-check check-docs

all: build

$(BUILD)/build.ninja $(BUILD)/Makefile:
	cmake -S . -B $(BUILD) -G "$(GENERATOR)" -DCMAKE_INSTALL_PREFIX=$(PREFIX) \
	  $(if $(CI),-DPIKOSEL_WERROR=ON) $(CMAKE_ARGS)

build: check-build-deps $(BUILD)/$(if $(filter Ninja,$(GENERATOR)),build.ninja,Makefile)
	cmake --build $(BUILD) -j $(JOBS)

# Only the program: the tests are built by `make test`.
run: deps-build $(BUILD)/$(if $(filter Ninja,$(GENERATOR)),build.ninja,Makefile)
	cmake --build $(BUILD) -j $(JOBS) --target pikosel
	cd examples && ../$(BUILD)/pikosel

# `make test`: the unit tests, then the same suite under the sanitizers and
# every fuzz target for TEST_FUZZ_SECONDS (a short pass; `make fuzz` runs
# longer). The fuzz targets need clang: without it they are skipped with a
# notice, except in CI, where that fails. `make test-unit`: unit tests only.
TEST_FUZZ_SECONDS ?= 10
test: test-unit
	$(MAKE) --no-print-directory asan
	@if command -v clang++ >/dev/null 2>&1; then \
	  $(MAKE) --no-print-directory fuzz FUZZ_SECONDS=$(TEST_FUZZ_SECONDS); \
	elif [ -n "$(CI)" ]; then \
	  echo "clang++ is missing: the fuzz targets cannot be built" >&2; exit 1; \
	else \
	  echo "clang++ is missing: fuzz targets skipped (install clang and libclang-rt-14-dev)"; \
	fi

test-unit: deps build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

# Installs what is missing; only root can, others are told what to install.
BUILD_PACKAGES = cmake g++ make ninja-build pkg-config libgtest-dev libncurses-dev
deps-build:
	@scripts/install-deps.sh $(BUILD_PACKAGES)

# Plain `make` only says what is missing and how to install it.
check-build-deps:
	@scripts/install-deps.sh --check $(BUILD_PACKAGES)

# Terminals the tests also drive when they are there (xterm under Xvfb);
# without them those tests are skipped, so a failed install does not stop.
DEB_OPTIONAL = xvfb xterm xdotool x11-utils fonts-dejavu-core fonts-vlgothic

deps:
	@scripts/install-deps.sh $(DEB_PACKAGES)
	@scripts/install-deps.sh $(DEB_OPTIONAL) || echo "optional packages not installed: $(DEB_OPTIONAL)"

# Installed stripped, as the Debian package carries it.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX) --strip

# Debian package through CPack; installs on Debian with apt-get install ./build/pikosel_*.deb
# (in a UTF-8 locale: the archive library cannot name the samples' Japanese
# file names in the C locale of a system without locales)
deb: build
	@scripts/install-deps.sh dpkg-dev file
	cd $(BUILD) && LC_ALL=C.UTF-8 cpack -G DEB

# The unit suite under AddressSanitizer and UndefinedBehaviorSanitizer; the
# leaks of the C library's own are suppressed (tests/support/lsan.supp).
ASAN_BUILD ?= build-asan
asan: deps
	cmake -S . -B $(ASAN_BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Debug -DPIKOSEL_SANITIZE=ON \
	  $(if $(CI),-DPIKOSEL_WERROR=ON) $(CMAKE_ARGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/support/lsan.supp \
	  ctest --output-on-failure -j $(JOBS) --timeout 600

# The whole suite under ThreadSanitizer, the program the end-to-end tests
# start included: every test that runs a drive search races the walk's
# worker threads, and any race report fails it. TSAN_SKIP: the test that
# ends the program by SIGSEGV and SIGBUS, which ThreadSanitizer's own
# handler takes. TSAN_TESTS picks a part, e.g. the DOS layer, the searches
# and the listings alone: TSAN_TESTS='^(Dos|DriveSearch|DriveWords|Lists|WalkExit)'.
# CI runs it after `make test` (about 2.5 minutes on 4 processors, half of
# it the build).
TSAN_BUILD ?= build-tsan
TSAN_TESTS ?= .
TSAN_SKIP  ?= ^SignalsWithoutSearch\.EveryEndingSignalGivesTheTerminalBack$$
tsan: deps
	cmake -S . -B $(TSAN_BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Debug -DPIKOSEL_TSAN=ON \
	  $(if $(CI),-DPIKOSEL_WERROR=ON) $(CMAKE_ARGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest --output-on-failure -j $(JOBS) --timeout 600 -R '$(TSAN_TESTS)' -E '$(TSAN_SKIP)'


# libFuzzer targets (clang); FUZZ_SECONDS per target.
FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 60
fuzz: deps
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DPIKOSEL_FUZZ=ON -DPIKOSEL_TESTS=OFF $(if $(CI),-DPIKOSEL_WERROR=ON) $(CMAKE_ARGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	fuzz/run-all.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# `make bench`: the table of docs/performance.md (not part of `make test`).
# BENCH_QUICK=1: the small trees only, fewer runs. BENCH_BUILDS: the
# builds to measure side by side ([LABEL=]PATH ...), default this one,
# each beside the floor (bench/floor.cpp) built here.
# The trees are made once into BENCH_TREES (default ~/.cache/pikosel-bench).
BENCH_PACKAGES = libbenchmark-dev python3 python3-fusepy valgrind fd-find util-linux mount e2fsprogs findutils time strace
BENCH_BUILDS ?= $(BUILD)/pikosel
bench: build
	@scripts/install-deps.sh $(BENCH_PACKAGES)
	cmake -S . -B $(BUILD) >/dev/null
	cmake --build $(BUILD) --target pikosel_floor
	@if [ -n "$(BENCH_QUICK)" ] && [ "$(BENCH_QUICK)" != 0 ]; then :; \
	elif ! grep -q '^benchmark_DIR:PATH=/' $(BUILD)/CMakeCache.txt; then \
	  echo "Google Benchmark (libbenchmark-dev) is missing: sort benchmark skipped"; \
	else cmake --build $(BUILD) --target pikosel_sort_bench && $(BUILD)/pikosel_sort_bench; fi
	BENCH_FLOOR=$(BUILD)/pikosel_floor bench/run.sh $(BENCH_BUILDS)

# `make differential OLD=PATH`: that build and this one (NEW, default this
# checkout's) on the same drive searches of 140 seeded small trees; every
# tree whose screens or hand-over file differ is named with its seed.
# DIFFERENTIAL_ARGS: more options (--trees N, --seed S, --tree SEED --keep DIR).
NEW ?= $(BUILD)/pikosel
differential: build
	@scripts/install-deps.sh python3 util-linux
	@[ -n "$(OLD)" ] || { echo "make differential needs OLD=PATH, the build to compare this one with" >&2; exit 2; }
	python3 bench/differential.py $(OLD) $(NEW) $(DIFFERENTIAL_ARGS)

# Formats the sources after .clang-format (clang-format from the clang-format package).
FORMAT_FILES = $(shell git ls-files '*.cpp' '*.h' 2>/dev/null)
format:
	@command -v clang-format >/dev/null 2>&1 || { echo "clang-format is missing: install the clang-format package" >&2; exit 1; }
	clang-format -i $(FORMAT_FILES)

# Fails on the first file that clang-format would change, naming the lines.
format-check:
	@scripts/install-deps.sh clang-format
	@command -v clang-format >/dev/null 2>&1 || { echo "clang-format is missing: install the clang-format package" >&2; exit 1; }
	@printf '%s\n' $(FORMAT_FILES) | xargs -P $(JOBS) -n 16 clang-format --dry-run -Werror

# clang-tidy over the program's sources with the checks of .clang-tidy; any
# finding fails (they are all errors there). It reads the compile commands
# of the configured build, so nothing is compiled first.
tidy: deps-build $(BUILD)/$(if $(filter Ninja,$(GENERATOR)),build.ninja,Makefile)
	@scripts/install-deps.sh clang-tidy
	@command -v run-clang-tidy >/dev/null 2>&1 || { echo "run-clang-tidy is missing: install the clang-tidy package" >&2; exit 1; }
	run-clang-tidy -p $(BUILD) -j $(JOBS) -quiet '$(CURDIR)/src/.*\.cpp' >$(BUILD)/tidy.log 2>&1 || \
	  { sed 's/\x1b\[[0-9;]*m//g' $(BUILD)/tidy.log | grep -E 'error:|warning:' | sort -u >&2; echo "clang-tidy failed: see $(BUILD)/tidy.log" >&2; exit 1; }

# Every path and section the docs and the comments name is in the tree.
check-docs:
	scripts/check-doc-paths.sh

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)

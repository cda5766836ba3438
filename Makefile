# The two commands of the README: `make run` and `make test`.
BUILD      ?= build
SAN_BUILD  ?= build-asan
JOBS       ?= $(shell nproc)
PREFIX     ?= /usr/local
export LANG := C.UTF-8

CONFIGURE  = cmake -S . -G Ninja -DK1_WERROR=ON
# Whether a build directory was configured with the test suite.
has_tests  = grep -qs '^K1_TESTS:BOOL=ON' $(1)/CMakeCache.txt

.PHONY: all deps deps-run program program-only build build-asan run install deb test test-normal test-asan bench fuzz pictures lint clean

all: build

deps:
	@scripts/install-deps all

deps-run:
	@scripts/install-deps run

# The first run builds the program alone; the test suite joins the same
# build directory later, when `make test` asks for it.
program: deps-run
	@$(MAKE) --no-print-directory program-only

# The program built with the packages as they are: nothing is installed.
program-only:
	@[ -f $(BUILD)/build.ninja ] || $(CONFIGURE) -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DK1_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS) --target k1tonquill

run: program
	./$(BUILD)/k1tonquill --emulate

# The stripped program, its manual page, the bash completion and the
# documents under PREFIX (DESTDIR, when set, goes in front of it). It
# builds and installs and never runs apt-get: a missing package stops
# the configure with CMake's message.
install: program-only
	cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package of the same files under /usr, in $(BUILD)/packages;
# its dependencies come from dpkg-shlibdeps (dpkg-dev).
deb: program-only
	cpack --config $(BUILD)/CPackConfig.cmake -B $(BUILD)/packages

build: deps
	@$(call has_tests,$(BUILD)) || $(CONFIGURE) -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DK1_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)

build-asan: deps
	@$(call has_tests,$(SAN_BUILD)) || $(CONFIGURE) -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DK1_SANITIZE=ON -DK1_TESTS=ON
	cmake --build $(SAN_BUILD) -j $(JOBS)

test-normal: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: build-asan
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(SAN_BUILD) --output-on-failure -j $(JOBS)

test: test-normal test-asan

bench: build
	bench/run

fuzz:
	fuzz/run

# clang-tidy with the checks of .clang-tidy over everything the build compiles.
lint: build
	BUILD=$(BUILD) JOBS=$(JOBS) scripts/lint

# docs/pictures/*.svg, the screens the README shows.
pictures: build
	BUILD=$(BUILD) scripts/pictures

clean:
	rm -rf $(BUILD) $(SAN_BUILD) build-fuzz

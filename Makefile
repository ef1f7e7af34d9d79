# The two set-up commands: `make run` and `make test`. Both install what is missing first.
JOBS ?= $(shell nproc)

# Release is what ships, so it builds with warnings as errors too; the benchmarks come along so they compile.
RELEASE_OPTIONS := -DCMAKE_BUILD_TYPE=Release -DVIDAV_WERROR=ON -DVIDAV_BUILD_TESTS=OFF -DVIDAV_BUILD_BENCHMARKS=ON
TEST_OPTIONS := -DCMAKE_BUILD_TYPE=Debug -DVIDAV_SANITIZE=ON -DVIDAV_WERROR=ON

.PHONY: all deps run build-release test test-debug test-release run-debug-tests run-release-checks build-test bench \
	format format-check clean

all: build-release

deps:
	@scripts/install-deps

# Configured again when this file changes, so a build folder from before a change of options gets them.
build/release/build.ninja: Makefile
	cmake -S . -B build/release -G Ninja $(RELEASE_OPTIONS)
	@touch $@

build-release: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS)

run: build-release
	build/release/Vidav/vidav

build/test/build.ninja: Makefile
	cmake -S . -B build/test -G Ninja $(TEST_OPTIONS)
	@touch $@

build-test: deps build/test/build.ninja
	cmake --build build/test -j $(JOBS)

# CI runs this (scripts/test): the layout check, every test in the Debug build with the sanitizers, then the
# Release build and its checks of the shipped bridge, each phase timed, with the ten slowest tests at the end.
test:
	@scripts/test

test-debug: build-test
	@$(MAKE) --no-print-directory run-debug-tests

test-release: build-release
	@$(MAKE) --no-print-directory run-release-checks

# The runs alone, on what the builds left. The Debug run keeps each test's time in Testing/junit.xml.
run-debug-tests:
	cd build/test && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
		QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --output-junit Testing/junit.xml

# Its one check must be there: a Release folder without it would pass unchecked.
run-release-checks:
	cd build/release && ctest --output-on-failure --no-tests=error -j $(JOBS) --output-junit Testing/junit.xml

bench: build-release
	build/release/Benchmarks/VidavBenchmarks

# Every tracked *.h, *.cpp and *.c file against .clang-format: `format` rewrites them, `format-check` lists
# those that differ.
format: deps
	scripts/format

format-check: deps
	scripts/format --check

clean:
	rm -rf build

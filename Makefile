# The two set-up commands: `make run` and `make test`. Both install what is missing first.
JOBS ?= $(shell nproc)

# Release is what ships and what `make run` builds on a user's machine, where a warning a later compiler adds
# must not stop it: warnings stop the tests' build, which compiles every file, the benchmarks too. `make run`
# builds the application and its bridge alone, and needs neither the benchmarks nor their library; `make bench`
# adds them. It compiles in the same batches as the tests' build.
RELEASE_OPTIONS := -DCMAKE_BUILD_TYPE=Release -DVIDAV_WERROR=OFF -DVIDAV_BUILD_TESTS=OFF -DVIDAV_UNITY_BUILD=ON
RUN_TARGETS := vidav vidav-bridge
# The tests' build compiles in batches and keeps line tables only (what a sanitizer's report names): together
# they halve its time, and neither changes what runs. The benchmarks build here too, so that CI compiles them
# (without the sanitizers and debug information: nothing runs them here, Benchmarks/CMakeLists.txt).
TEST_OPTIONS := -DCMAKE_BUILD_TYPE=Debug -DVIDAV_SANITIZE=ON -DVIDAV_WERROR=ON -DVIDAV_UNITY_BUILD=ON \
	-DVIDAV_BUILD_BENCHMARKS=ON -DCMAKE_CXX_FLAGS_DEBUG=-g1

.PHONY: all deps test-deps run build-run build-release build-release-checks test test-debug test-release \
	run-debug-tests run-release-checks build-test build-test-suites build-test-benchmarks bench fuzz format format-check layers-check alone-check \
	alone-record clean

all: build-release

# What building and running need; `test-deps` adds what the tests, the benchmarks and the layout check need.
deps:
	@scripts/install-deps

test-deps:
	@scripts/install-deps --test

# Configured again when this file changes, so a build folder from before a change of options gets them. A
# folder `make run` configured first has no benchmarks; the stamp below turns them on for the full build.
build/release/build.ninja: Makefile
	cmake -S . -B build/release -G Ninja $(RELEASE_OPTIONS) -DVIDAV_BUILD_BENCHMARKS=OFF
	@touch $@

build/release/benchmarks.stamp: Makefile
	cmake -S . -B build/release -G Ninja $(RELEASE_OPTIONS) -DVIDAV_BUILD_BENCHMARKS=ON
	@touch build/release/build.ninja $@

build-run: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS) --target $(RUN_TARGETS)

build-release: test-deps build/release/benchmarks.stamp
	cmake --build build/release -j $(JOBS) --target all VidavBenchmarks

# What the Release checks read: the shipped bridge.
build-release-checks: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS) --target vidav-bridge

run: build-run
	build/release/Vidav/vidav

build/test/build.ninja: Makefile
	cmake -S . -B build/test -G Ninja $(TEST_OPTIONS)
	@touch $@

build-test: build-test-suites build-test-benchmarks

# What the Debug run needs, and the benchmarks, which CI compiles beside that run.
build-test-suites: test-deps build/test/build.ninja
	cmake --build build/test -j $(JOBS)

build-test-benchmarks: test-deps build/test/build.ninja
	cmake --build build/test -j $(JOBS) --target VidavBenchmarks

# CI runs this (scripts/test): the layout check, every test in the Debug build with the sanitizers, the
# shipped bridge's Release build and its checks, and the check that every file compiles on its own, each phase
# timed, with the ten slowest tests at the end.
test:
	@scripts/test

test-debug: build-test
	@$(MAKE) --no-print-directory run-debug-tests

test-release: build-release
	@$(MAKE) --no-print-directory run-release-checks

# The runs alone, on what the builds left. The Debug run keeps each suite's in Testing/junit.xml, each
# test's result and time in Testing/gtest/ and its whole output in Testing/ctest.log. A suite that fails runs
# once more: the real-window suites drive a real desktop on a machine running a dozen others, and one lost
# race there should not hold back a landing. The first failure stays in the log, and the closing summary
# names every test that needed the second run: a defect to mend, not a green run. A suite still running after
# ten minutes (the slowest takes under a minute on two processors) is ended and counts as failed, so a hang
# is named rather than holding the run until its own limit. Both runs fail
# when a process the tests started is still running at their end (scripts/leftover-check names and kills it).
# The suites that start a desktop of their own (a display, a window manager, the application) share one
# desktop per two processors and count as two processors but on a machine of two (cmake/TestSuites.cmake, HEAVY).
DESKTOPS = $(shell echo $$(( $(JOBS) / 2 > 0 ? $(JOBS) / 2 : 1 )))
HEAVY_PROCESSORS = $(if $(filter 1 2,$(JOBS)),1,2)
# `intercept_tls_get_addr=0`: the sanitizers' record of a thread's dynamic TLS blocks reads each block's size
# from the word before it, which glibc 2.36 no longer keeps there: a block that lands in the sanitizer's heap
# gives the leak check a garbage range, and its stop-the-world thread dies at the exit of a suite (seen in a
# suite that decodes pictures, depending only on where the build put the code).
run-debug-tests:
	rm -rf build/test/Testing/gtest build/test/Testing/ctest.log
	mkdir -p build/test/Testing
	echo '{"version":{"major":1,"minor":0},"local":[{"desktops":[{"id":"0","slots":$(DESKTOPS)}]}]}' \
		> build/test/Testing/resources.json
	cd build/test && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1 \
		QT_QPA_PLATFORM=offscreen VIDAV_HEAVY_PROCESSORS=$(HEAVY_PROCESSORS) \
		../../scripts/leftover-check ctest --output-on-failure -j $(JOBS) \
		--resource-spec-file Testing/resources.json \
		--repeat until-pass:2 --timeout 600 --output-junit Testing/junit.xml --output-log Testing/ctest.log

# Its checks must be there: a Release folder without them would pass unchecked.
run-release-checks:
	cd build/release && ../../scripts/leftover-check ctest --output-on-failure --no-tests=error -j $(JOBS) \
		--output-junit Testing/junit.xml

# The chat store benchmark reads a heavy user's store that Chromium writes here once; it is too large to commit.
# Where Chromium cannot be installed or cannot run, this says so in one line, the store's benchmarks skip with
# a line each and the others still run; the next `make bench` tries again.
BENCH_FIXTURES := build/release/bench-fixtures
$(BENCH_FIXTURES)/ChatStoreLarge/WRITTEN-BY: Tests/Scripts/chat-fixtures/bench-store.html
	@mkdir -p $(BENCH_FIXTURES)
	@if ! scripts/install-deps --test --fixtures; then \
		echo "bench: Chromium could not be installed, so the heavy user's chat store is not written"; \
	elif ! scripts/make-chat-fixtures bench-store $(BENCH_FIXTURES) > $(BENCH_FIXTURES)/bench-store.log 2>&1; then \
		echo "bench: Chromium could not write the heavy user's chat store (see $(BENCH_FIXTURES)/bench-store.log)"; \
	fi

bench: build-release $(BENCH_FIXTURES)/ChatStoreLarge/WRITTEN-BY
	build/release/Benchmarks/VidavBenchmarks

# The libFuzzer targets of the installer's editors, the card's path reader, the readers of other programs'
# text, the chat store's readers, the usage readers and the diagnostics redaction, built by Clang in a folder
# of their own, each run for FUZZ_SECONDS; findings and the corpus stay in build/fuzz/corpus/<target>/,
# which starts from the committed seeds in Tests/Fuzz/Seeds/<target>/ (inputs that once broke a reader, or
# real files). Not part of `make test`: the seeded random twins of these properties run there. The
# sanitizers' runtime of Clang 16 does not find the symbolizer Debian installs under its own name, and says
# so at every new function it reports: it is named to them, where there is one.
FUZZ_SECONDS ?= 60
FUZZ_SYMBOLIZER := $(firstword $(shell command -v llvm-symbolizer-16 llvm-symbolizer 2>/dev/null))
FUZZ_TARGETS := InstallerTextEditorFuzzer JSONMinimalEditorFuzzer SVGPathParserFuzzer CoreReadersFuzzer \
	CodexMCPApprovalFuzzer LevelDBLogFuzzer LevelDBTableFuzzer SnappyFuzzer IDBValueEnvelopeFuzzer \
	UsageReadersFuzzer DiagnosticsRedactionFuzzer
build/fuzz/build.ninja: Makefile
	@scripts/install-deps --test --fuzz
	CC=clang-16 CXX=clang++-16 cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVIDAV_SANITIZE=ON
	@touch $@

fuzz: build/fuzz/build.ninja
	cmake --build build/fuzz -j $(JOBS) --target $(FUZZ_TARGETS)
	@for target in $(FUZZ_TARGETS); do \
		mkdir -p build/fuzz/corpus/$$target && \
		seeds=$(CURDIR)/Tests/Fuzz/Seeds/$$target; [ -d $$seeds ] || seeds=; \
		(cd build/fuzz/corpus/$$target && $(if $(FUZZ_SYMBOLIZER),ASAN_SYMBOLIZER_PATH=$(FUZZ_SYMBOLIZER)) \
			../../Tests/$$target -max_total_time=$(FUZZ_SECONDS) . $$seeds) || exit 1; \
	done

# Every tracked *.h, *.cpp and *.c file against .clang-format: `format` rewrites them, `format-check` lists
# those that differ.
format: test-deps
	scripts/format

format-check: test-deps
	scripts/format --check

# Every include of the project's headers against the layers docs/ARCHITECTURE.md gives.
layers-check:
	scripts/check-layers

# Every file that the tests' build compiles after another in a batch (the application's, the core's, the
# tests' and the benchmarks'), compiled on its own with its batch's command and checked without generating
# code: one that builds only because an earlier file of its batch includes what it uses fails here as it fails
# in the default configuration, which compiles file by file. A file whose text and headers are as they were
# when it passed is not compiled again: `alone-record` checks every file and writes the passes into
# .ci/alone-passes, which comes with the tree, so commit it with a change that moves includes around. It builds
# the whole tests' build first, the benchmarks too: a file whose batch was never compiled has no pass to write,
# and a record written without the benchmarks had every cold run check their 45 files again (about 300 s of CPU).
alone-check:
	scripts/check-alone --jobs $(JOBS) build/test

alone-record: build-test
	scripts/check-alone --jobs $(JOBS) --write-record build/test

clean:
	rm -rf build

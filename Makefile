# The two set-up commands: `make run` and `make test`. Both install what is missing first.
JOBS ?= $(shell nproc)

.PHONY: all deps run build-release test build-test bench clean

all: build-release

deps:
	@scripts/install-deps

build/release/build.ninja:
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVIDAV_BUILD_TESTS=OFF -DVIDAV_BUILD_BENCHMARKS=ON

build-release: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS)

run: build-release
	build/release/Vidav/vidav

build/test/build.ninja:
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVIDAV_SANITIZE=ON -DVIDAV_WERROR=ON

build-test: deps build/test/build.ninja
	cmake --build build/test -j $(JOBS)

test: build-test
	cd build/test && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
		QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench: build-release
	build/release/Benchmarks/VidavBenchmarks

clean:
	rm -rf build

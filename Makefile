# Two entry points: `make demo` builds and plays the show, `make test` builds and runs the tests.
JOBS ?= $(shell nproc)
XVFB := xvfb-run -a -s "-screen 0 1920x1080x24"

.PHONY: demo test setup build-release build-test clean

setup:
	@bash scripts/setup

build-release: setup
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build build/release -j $(JOBS)

demo: build-release
	@bash scripts/play build/release

build-test: setup
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNOCTURN_TESTS=ON -DNOCTURN_SANITIZE=ON
	cmake --build build/test -j $(JOBS)

test: build-test
	cd build/test && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  $(XVFB) ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf build

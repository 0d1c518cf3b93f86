# Two entry points: `make demo` builds and plays the show, `make test` builds and runs the tests.
JOBS ?= $(shell nproc)
# -noreset: by default the virtual server resets whenever its last client leaves, and a test that
# connects during that reset fails to open the display.
XVFB := xvfb-run -a -s "-screen 0 1920x1080x24 -noreset"

.PHONY: demo test fuzz setup build-release build-test build-fuzz clean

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

# intercept_tls_get_addr=0: this libasan sizes glibc's dynamic TLS blocks from a header that older
# glibc wrote before them; a block that happens to start 16 bytes into a page gives it garbage, and
# LeakSanitizer then crashes at exit. Those blocks stay reachable for it through glibc's own pointers.
test: build-test
	cd build/test && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  $(XVFB) ctest --output-on-failure -j $(JOBS)

# Fuzzing (not part of `make test`): every target of tests/fuzz for FUZZ_SECONDS each.
FUZZ_SECONDS ?= 60
build-fuzz: setup
	CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNOCTURN_FUZZ=ON
	cmake --build build/fuzz -j $(JOBS)

fuzz: build-fuzz
	@bash scripts/fuzz build/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build

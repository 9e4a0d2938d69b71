# make        install what is missing, optimised build in build/
# make test   install what is missing, sanitizer build in build-test/, every test
# make demo   the main job: build, then show it working
# make bench  benchmarks on the optimised build: ztc1, ztasm and ztprof at 1, 10 and 100 MB, then the library
# make install PREFIX=dir   the optimised build: programs in dir/bin, plug-ins in dir/lib/oxel
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: all deps build test demo bench install clean

all: build

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DOXEL_SANITIZE=OFF
	cmake --build build -j $(JOBS)

test: deps
	cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DOXEL_SANITIZE=ON
	cmake --build build-test -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir build-test --output-on-failure -j $(JOBS)

demo: build
	@scripts/demo

# The tools at 1, 10 and 100 MB (throughput and peak memory), then the
# benchmarks of the library; the tools' own runs are not repeated there.
bench: build
	@bench/tools.sh build/bin
	@build/bin/oxel_bench --benchmark_filter="-BM_(Ztc1|Ztasm)/"

install: build
	cmake --install build --prefix "$(PREFIX)"

clean:
	rm -rf build build-test

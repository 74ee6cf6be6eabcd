# The two set-up commands of the README: `make run` and `make test`.
BUILD ?= build
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all setup configure build test run bench clean

all: build

setup:
	@scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

run: build
	@./$(BUILD)/zolt

# The micro-benchmarks of the digit routines, then the side-by-side benchmarks of bench/peers,
# which write docs/performance.md. Their tools (hyperfine, PARI/GP, bc, GMP for the C peer,
# GNU time) are installed through the setup script when missing.
BENCH_ARGS ?=
bench: build
	@missing=; \
	for tool in hyperfine:hyperfine gp:pari-gp bc:bc /usr/bin/time:time cc:gcc; do \
	  command -v $${tool%%:*} >/dev/null 2>&1 || missing="$$missing $${tool#*:}"; \
	done; \
	echo '#include <gmp.h>' | cc -E -x c - >/dev/null 2>&1 || missing="$$missing libgmp-dev"; \
	[ -z "$$missing" ] || scripts/setup.sh $$missing
	@$(BUILD)/bench/zolt_bench --benchmark_out=$(BUILD)/bench/zolt_bench.json \
	  --benchmark_out_format=json
	@python3 bench/peers/run.py --zolt $(BUILD)/zolt --work $(BUILD)/peers $(BENCH_ARGS)

clean:
	rm -rf $(BUILD) build-asan

# The two set-up commands of the README: `make run` and `make test`; then
# `make install`, `make uninstall` and `make package`.
BUILD ?= build
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
DESTDIR ?=

# The make that cmake --build starts inherits this: no "Entering directory".
MAKEFLAGS += --no-print-directory

.PHONY: all setup configure build test run zolt install uninstall package bench bench-scaling bench-tools calibrate clean fuzz memcheck

all: build

setup:
	@scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The calculator alone, without the tests and benchmarks.
zolt: configure
	@cmake --build $(BUILD) --target zolt -j $(JOBS)

run: zolt
	@./$(BUILD)/zolt

# The program, its man page and the manual under PREFIX (inside DESTDIR when
# set). The install is of the component "zolt", whose manifest
# (install_manifest_zolt.txt) is this command's own: a package build and the
# install test write install_manifest.txt, and must not make `make uninstall`
# forget what was installed here.
MANIFEST = $(BUILD)/install_manifest_zolt.txt
install: zolt
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --component zolt

# Removes exactly the files the last `make install` wrote, and the
# documentation folder when it is left empty. The manifest holds their paths
# under the prefix, without DESTDIR: give the same DESTDIR as to the install.
uninstall:
	@if [ ! -f "$(MANIFEST)" ]; then \
	  echo "zolt: nothing to uninstall: no $(MANIFEST) (make install writes it)" >&2; exit 1; \
	fi
	@failed=0; \
	while IFS= read -r path || [ -n "$$path" ]; do \
	  file="$(DESTDIR)$$path"; \
	  if [ -n "$$path" ] && { [ -e "$$file" ] || [ -L "$$file" ]; }; then \
	    echo "-- Removing: $$file"; \
	    rm -f -- "$$file" || failed=1; \
	    case "$$file" in */doc/zolt/*) rmdir -- "$${file%/*}" 2>/dev/null || true;; esac; \
	  fi; \
	done < "$(MANIFEST)"; \
	if [ $$failed -ne 0 ]; then echo "zolt: some files were not removed" >&2; exit 1; fi; \
	rm -f -- "$(MANIFEST)"

# The Debian package, $(BUILD)/zolt_VERSION_ARCH.deb.
package: zolt
	@cd $(BUILD) && cpack -G DEB

# The micro-benchmarks of the digit routines, then the side-by-side tasks of bench/peers/run.py
# and the scaling section of bench/peers/scaling.py (zolt's library against GMP in one process,
# the calculator against gp), which write docs/performance.md and the charts docs/perf/*.svg.
# Their tools (hyperfine, PARI/GP, bc, GMP for the C peers, GNU time, matplotlib for the charts)
# are installed through the setup script when missing. `make bench QUICK=1` (or
# BENCH_ARGS=--quick) is a lighter run for trying it: small sizes, one run each, no
# micro-benchmarks. BENCH_ARGS go to run.py, SCALING_ARGS to scaling.py; `make bench-scaling`
# runs the scaling section alone.
BENCH_ARGS ?=
SCALING_ARGS ?=
QUICK ?= $(findstring --quick,$(BENCH_ARGS))
# Debian's interpreter, the one python3-matplotlib installs into.
BENCH_PYTHON ?= $(shell [ -x /usr/bin/python3 ] && echo /usr/bin/python3 || echo python3)
SCALING = $(BENCH_PYTHON) bench/peers/scaling.py --zolt $(BUILD)/zolt \
	  --side $(BUILD)/bench/side/zolt_side --work $(BUILD)/peers $(if $(QUICK),--quick) $(SCALING_ARGS)

bench: bench-tools
	@$(MAKE) --no-print-directory build
	@[ -n "$(QUICK)" ] || $(BUILD)/bench/zolt_bench --benchmark_out=$(BUILD)/bench/zolt_bench.json \
	  --benchmark_out_format=json
	@python3 bench/peers/run.py --zolt $(BUILD)/zolt --work $(BUILD)/peers \
	  $(if $(QUICK),$(if $(findstring --quick,$(BENCH_ARGS)),,--quick)) $(BENCH_ARGS)
	@$(SCALING)

bench-scaling: bench-tools
	@$(MAKE) --no-print-directory build
	@$(SCALING)

# The crossovers of the library's thresholds on this machine (bench/calibrate.cpp): each
# threshold's two methods timed in alternating samples over a range of sizes. It reports; the
# defaults in src/digits are changed by hand. CALIBRATE_ARGS, e.g. --filter mul. or --rounds 9.
CALIBRATE_ARGS ?=
calibrate: configure
	@cmake --build $(BUILD) --target zolt_calibrate -j $(JOBS)
	@./$(BUILD)/bench/zolt_calibrate $(CALIBRATE_ARGS)

# Before the build, so that CMake finds GMP for the side-by-side program.
bench-tools:
	@missing=; \
	for tool in hyperfine:hyperfine gp:pari-gp bc:bc /usr/bin/time:time cc:gcc; do \
	  command -v $${tool%%:*} >/dev/null 2>&1 || missing="$$missing $${tool#*:}"; \
	done; \
	echo '#include <gmp.h>' | cc -E -x c - >/dev/null 2>&1 || missing="$$missing libgmp-dev"; \
	$(BENCH_PYTHON) -c 'import matplotlib' >/dev/null 2>&1 || missing="$$missing python3-matplotlib"; \
	[ -z "$$missing" ] || scripts/setup.sh $$missing

# Longer fuzzing runs than CI's, each target in turn on one worker (clang and
# libFuzzer are installed through the setup script when missing); the corpora
# grow in build-fuzz/fuzz-work from run to run. FUZZ_SECONDS per target,
# FUZZ_TARGETS a subset of fuzz_numbers and fuzz_interp.
FUZZ_SECONDS ?= 1800
FUZZ_TARGETS ?=
fuzz:
	@fuzz/run.sh $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# The whole-program cases with every zolt process under valgrind's memcheck
# (slow: a few seconds a case). MEMCHECK_ARGS passes -k TEXT, -j JOBS or -v.
MEMCHECK_ARGS ?=
memcheck: build
	@command -v valgrind >/dev/null 2>&1 || scripts/setup.sh valgrind
	@ZOLT_E2E_INFO_URL="$$(sed -n 's/^ZOLT_INFO_URL:[A-Z]*=//p' $(BUILD)/CMakeCache.txt)" \
	  python3 tests/e2e/memcheck.py $(BUILD)/zolt $(MEMCHECK_ARGS)

clean:
	rm -rf $(BUILD) build-asan

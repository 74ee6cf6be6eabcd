#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer in build-fuzz and runs each
# one for a bounded time, one after the other on one worker.
#
# Usage: fuzz/run.sh [SECONDS] [TARGET ...]
#   SECONDS  time per target (default 90); TARGET fuzz_numbers, fuzz_interp
#            (default both)
#
# Each target keeps its corpus in build-fuzz/fuzz-work/corpus/TARGET from run
# to run and starts from the committed findings in fuzz/regressions/ and, for
# fuzz_interp, the seeds taken from the end-to-end cases (make_corpus.py), for
# fuzz_numbers, seeds with long operands (make_number_seeds.py).
# A crash, a leak, a timeout or a wrong digit ends the run with a non-zero
# status; the input is then in build-fuzz/fuzz-work/artifacts/. Rerun one
# input with: build-fuzz/fuzz/TARGET FILE
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-90}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(fuzz_numbers fuzz_interp)

# clang with libFuzzer's runtime, installed through the setup script when
# missing (Debian names).
probe() {
    command -v clang++ >/dev/null 2>&1 &&
        printf 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }\n' |
            clang++ -x c++ -fsanitize=fuzzer,address,undefined - -o /dev/null >/dev/null 2>&1
}
if ! probe; then
    scripts/setup.sh clang libclang-rt-14-dev
    probe || { echo "fuzz: clang cannot build a libFuzzer target" >&2; exit 1; }
fi

build=build-fuzz
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOLT_FUZZ=ON -DZOLT_TESTS=OFF -DZOLT_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

work=$PWD/$build/fuzz-work
mkdir -p "$work/artifacts"
for target in "${targets[@]}"; do
    corpus=$work/corpus/$target
    mkdir -p "$corpus"
    inputs=("$corpus")
    case $target in
        fuzz_interp)
            python3 fuzz/make_corpus.py "$work/seeds" >/dev/null
            inputs+=("$work/seeds" "$PWD/fuzz/regressions/interp")
            opts=(-dict="$PWD/fuzz/zolt.dict" -max_len=16384 -close_fd_mask=2)
            ;;
        fuzz_numbers)
            python3 fuzz/make_number_seeds.py "$work/seeds-numbers" >/dev/null
            inputs+=("$work/seeds-numbers" "$PWD/fuzz/regressions/numbers")
            opts=(-max_len=4096)
            ;;
        *)
            echo "fuzz: unknown target $target" >&2
            exit 1
            ;;
    esac
    # A single allocation of 2 GiB is a finding. The resident size is held
    # to 6 GiB only: the sanitizer's allocator and shadow keep some of the
    # memory of inputs that built large numbers, so a long run's resident
    # size creeps up by tens of megabytes a minute although little is live.
    log=$work/$target.log
    echo "fuzz: $target for $seconds s (log: $log)"
    status=0
    "$build/fuzz/$target" "${opts[@]}" -max_total_time="$seconds" -timeout=25 \
        -rss_limit_mb=6144 -malloc_limit_mb=2048 -workers=1 -print_final_stats=1 \
        -artifact_prefix="$work/artifacts/$target-" \
        "${inputs[@]}" >"$log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        tail -n 80 "$log"
        echo "fuzz: $target failed (status $status); the input is in $work/artifacts/" >&2
        exit "$status"
    fi
    grep -E '^stat::(number_of_executed_units|peak_rss_mb)|^Done ' "$log" || true
    echo "fuzz: $target corpus $(find "$corpus" -type f | wc -l) files"
done

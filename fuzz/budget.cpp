// The hooks of the fuzz build (src/digits/fuzzhooks.h) and their budgets.
#include "budget.h"

#include <cstddef>

#if defined(__has_include)
#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#define ZOLT_FUZZ_HAVE_ALLOCATOR_STATS 1
#endif
#endif

namespace {

bool armed = false;
fuzzLimits limits{};
std::uint64_t work = 0;
std::uint64_t steps = 0;
const char* folder = ".";

// What the process holds now, as the sanitizer's allocator counts it; 0
// when there is no such allocator to ask.
std::uint64_t liveBytes() {
#ifdef ZOLT_FUZZ_HAVE_ALLOCATOR_STATS
    return __sanitizer_get_current_allocated_bytes();
#else
    return 0;
#endif
}

}  // namespace

void fuzzBegin(const fuzzLimits& l) {
    limits = l;
    work = 0;
    steps = 0;
    armed = true;
}

void fuzzEnd() {
    armed = false;
}

fuzzUsage fuzzUsed() {
    return fuzzUsage{work, steps, steps > limits.steps};
}

// An allocation is work too: it is about to be filled.
bool fuzzMayAllocate(std::uint64_t bytes, bool number) {
    if (!armed) return true;
    if (bytes > (number ? limits.numberBytes : limits.scratchBytes)) return false;
    if (bytes > limits.liveBytes || liveBytes() > limits.liveBytes - bytes) return false;
    work += bytes / sizeof(std::uint32_t);
    return work <= limits.work;
}

void fuzzCharge(std::uint64_t w) {
    if (!armed) return;
    work = w > limits.work ? limits.work + 1 : work + w;
    if (work > limits.work) throw fuzzStop{};
}

bool fuzzStep() {
    if (!armed) return false;
    return ++steps > limits.steps;
}

void fuzzSetFolder(const char* f) {
    folder = f;
}

const char* fuzzFolder() {
    return folder;
}

void fuzzFatal() {
    if (armed) throw fuzzStop{};
}

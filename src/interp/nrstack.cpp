// Temporary numbers: every intermediate result of an evaluation is a NUMR
// registered here and released in bulk down to a depth mark.
//
// The stack is a growable array of handles, newest last. Released objects
// with little storage go to a small pool instead of back to the allocator, so
// a loop stops allocating once its first iteration has run. A pooled object
// has all its digits wiped and ndig 0 when it goes into the pool, so handing
// it out again is the same as a fresh nrNew(): value 0, ndig 0, zero digits.
// Under AddressSanitizer pooled objects are poisoned, so a handle used after
// its release is still caught.
#include <climits>
#include <cstdlib>

#include "interp/interp.h"

#if defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace {

// Pool limits: enough for the temporaries of one loop iteration over small
// numbers, while holding at most kPoolSize × kPoolMaxDigits digits.
constexpr int kPoolSize = 64;
constexpr std::uint64_t kPoolMaxDigits = 8;

NUMR** stack = nullptr;
int depth = 0;
int capacity = 0;

NUMR* pool[kPoolSize];
int pooled = 0;

void poison(NUMR* x) {
    ASAN_POISON_MEMORY_REGION(x->dig, x->maxdig * sizeof(digit));
    ASAN_POISON_MEMORY_REGION(x, sizeof(NUMR));
}

void unpoison(NUMR* x) {
    ASAN_UNPOISON_MEMORY_REGION(x, sizeof(NUMR));
    ASAN_UNPOISON_MEMORY_REGION(x->dig, x->maxdig * sizeof(digit));
}

// Frees the pool and, once nothing is on the stack, the handle array, so
// the process ends holding none of this memory.
struct Teardown {
    ~Teardown() {
        while (pooled > 0) {
            NUMR* x = pool[--pooled];
            unpoison(x);
            nrRelease(&x);
        }
        if (depth == 0) {
            std::free(stack);
            stack = nullptr;
            capacity = 0;
        }
    }
} teardown;

// Makes room for one more handle; the array doubles when full.
void reserveOne() {
    if (depth < capacity) return;
    if (capacity > INT_MAX / 2) fatalError("NUMR stack out of memory");
    int grown = capacity == 0 ? 64 : 2 * capacity;
    void* p = std::realloc(stack, static_cast<std::size_t>(grown) * sizeof(NUMR*));
    if (p == nullptr) fatalError("NUMR stack out of memory");
    stack = static_cast<NUMR**>(p);
    capacity = grown;
}

NUMR* fresh() {
    if (pooled == 0) return nrNew();
    NUMR* x = pool[--pooled];
    unpoison(x);
    return x;
}

// Wipes every allocated digit; a small object is kept for reuse, any other
// is freed.
void releaseOne(NUMR* x) {
    if (x->dig != nullptr && x->maxdig >= 1 && x->maxdig <= kPoolMaxDigits && pooled < kPoolSize) {
        mpWipe(x->dig, x->maxdig * sizeof(digit));
        x->ndig = 0;
        poison(x);
        pool[pooled++] = x;
    } else {
        nrRelease(&x);
    }
}

}  // namespace

NUMR* nrTemp() {
    reserveOne();
    NUMR* x = fresh();
    stack[depth++] = x;
    return x;
}

NUMR* nrTempSmall(std::uint32_t v) {
    NUMR* x = nrTemp();
    x->dig[0] = v;
    x->ndig = v != 0 ? 1 : 0;
    return x;
}

int nrstackDepth() {
    return depth;
}

void nrstackRelease(int to) {
    if (to < 0) to = 0;
    while (depth > to) releaseOne(stack[--depth]);
}

void nrstackDump() {
    std::printf("NRSTACK DUMP:\n");
    for (int i = depth - 1; i >= 0; --i) {
        NUMR* x = stack[i];
        std::printf("[%d] ", depth - i);
        mpShowDecimal(nullptr, x->dig, x->ndig, " ");
        std::printf("ref=%p\n", static_cast<void*>(x));
    }
    std::printf("%d NUMRs in nrstack\n", depth);
}

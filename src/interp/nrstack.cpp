// Temporary numbers: every intermediate result of an evaluation is a NUMR
// registered here and released in bulk down to a depth mark.
//
// The stack is a growable array of handles, newest last. A released object
// with little storage (or, in the lowest slots, storage its value fills)
// stays in its slot above the depth instead of going back to the allocator,
// and the next push at that depth takes it again; so a loop
// iteration, which pushes the same temporaries in the same order every time,
// finds each slot holding an object whose storage already fits the digits it
// will get, and stops allocating once its first iteration has run. A kept
// object has all its digits wiped and ndig 0 when it is released, so handing
// it out again is the same as a fresh nrNew(): value 0, ndig 0, zero digits.
// Under AddressSanitizer kept objects are poisoned, so a handle used after
// its release is still caught.
#include <climits>
#include <cstdlib>
#include <cstring>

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

// What is kept for reuse: objects of at most kKeepMaxDigits digits (4096-bit
// values, the largest modular arithmetic a script loop is likely to run) in
// the lowest kKeepSlots slots. That covers the temporaries of any loop body
// and of a user-function recursion a few hundred calls deep, while holding
// at most about 2 MB of digits; deeper stacks and larger numbers go back to
// the allocator as before.
constexpr int kKeepSlots = 4096;
constexpr std::uint64_t kKeepMaxDigits = 128;
// The lowest kKeepLargeSlots slots (a loop's own temporaries at the top of a
// script) also keep larger objects, up to kKeepLargeDigits (256 KiB), while
// the value released fills at least half of the storage: an operation on
// numbers of thousands of digits in a loop then reuses its result's array
// instead of a malloc, a zero-fill and a free per iteration. A slot whose
// object once held a large value and now holds a small one gives the array
// back, so that its later releases do not wipe storage nobody uses. At
// most 4 MiB are held this way.
constexpr int kKeepLargeSlots = 16;
constexpr std::uint64_t kKeepLargeDigits = std::uint64_t{1} << 16;

// Slots 0..depth-1 hold the live temporaries, newest last. Slots depth..top-1
// hold kept objects or null; slots from top on are unused.
NUMR** stack = nullptr;
int depth = 0;
int top = 0;
int capacity = 0;

void poison(NUMR* x) {
    ASAN_POISON_MEMORY_REGION(x->dig, x->maxdig * sizeof(digit));
    ASAN_POISON_MEMORY_REGION(x, sizeof(NUMR));
}

void unpoison(NUMR* x) {
    ASAN_UNPOISON_MEMORY_REGION(x, sizeof(NUMR));
    ASAN_UNPOISON_MEMORY_REGION(x->dig, x->maxdig * sizeof(digit));
}

// Frees the kept objects and, once nothing is on the stack, the handle
// array, so the process ends holding none of this memory.
void releaseKept() {
    for (int i = depth; i < top; ++i) {
        if (stack[i] == nullptr) continue;
        unpoison(stack[i]);
        nrRelease(&stack[i]);
    }
    top = depth;
    if (depth == 0) {
        std::free(stack);
        stack = nullptr;
        capacity = 0;
    }
}

struct stackTeardown {
    ~stackTeardown() { releaseKept(); }
} teardown;

// Makes room for one more handle; the array doubles when full.
void grow() {
    if (capacity > INT_MAX / 2) fatalError(messages.stackOutOfMemory);
    int grown = capacity == 0 ? 64 : 2 * capacity;
    stack = static_cast<NUMR**>(checkedRealloc(
        stack, static_cast<std::size_t>(grown) * sizeof(NUMR*), messages.stackOutOfMemory));
    capacity = grown;
}

// The released object is about to be reused, not freed, so nothing else
// would clear its stale digits. A block clear that the optimiser must keep
// (the compiler barrier of mpWipe), far cheaper than a volatile store per
// digit.
void wipeDigits(NUMR* x) {
    std::memset(x->dig, 0, x->maxdig * sizeof(digit));
    __asm__ __volatile__("" : : "r"(x->dig) : "memory");
    x->ndig = 0;
}

// Whether slot's object x, being released, stays for reuse.
bool keeps(int slot, const NUMR* x) {
    if (x->dig == nullptr || x->maxdig < 1) return false;
    if (slot < kKeepSlots && x->maxdig <= kKeepMaxDigits) return true;
    return slot < kKeepLargeSlots && x->maxdig <= kKeepLargeDigits && 2 * x->ndig >= x->maxdig;
}

// Releases the newest temporary: kept in its slot (wiped) or freed.
void releaseTop() {
    NUMR* x = stack[--depth];
    if (keeps(depth, x)) {
        wipeDigits(x);
        poison(x);
    } else {
        nrRelease(&x);
        stack[depth] = nullptr;
    }
}

}  // namespace

NUMR* nrTemp() {
    if (depth == top) {
        if (top == capacity) grow();
        stack[top++] = nullptr;
    }
    NUMR* x = stack[depth];
    if (x == nullptr) {
        x = nrNew();
        stack[depth] = x;
    } else {
        unpoison(x);
    }
    ++depth;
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
    while (depth > to) releaseTop();
}

int nrstackReleaseKeeping(int to, NUMR* x) {
    if (to < 0) to = 0;
    if (to >= depth) return 0;
    // The newest temporaries are the likeliest home of a result, so the
    // search runs downwards and usually ends at once.
    int at = depth;
    while (at-- > to) {
        if (stack[at] == x) break;
    }
    if (at < to) {
        nrstackRelease(to);
        return 0;
    }
    // Move x down to slot to and release the rest; its object and digits
    // stay where they are, only the handles change places.
    stack[at] = stack[to];
    stack[to] = x;
    nrstackRelease(to + 1);
    return 1;
}

bool nrstackIsNewest(int to, const NUMR* x) {
    return depth > to && depth > 0 && stack[depth - 1] == x;
}

void nrstackDrain() {
    releaseKept();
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

// Digit storage: the one allocation path for scratch arrays, so that the wipe
// before free lives in one place.
#include <cstdlib>
#include <cstring>

#include "digits/digits.h"
#include "digits/fuzzhooks.h"

digit* mpAlloc(std::uint64_t n) {
    if (n == 0) n = 1;
    // Fuzz build: past the harness's caps the allocation fails.
    if (n > SIZE_MAX / sizeof(digit) || !FUZZ_MAY_ALLOCATE(n * sizeof(digit), false)) n = SIZE_MAX;
    void* p = n > SIZE_MAX / sizeof(digit) ? nullptr : std::calloc(n, sizeof(digit));
    if (!p) mpFatal("mpAlloc: Unable to allocate memory.");
    return static_cast<digit*>(p);
}

void mpRelease(digit* a, std::uint64_t n) {
    if (!a) return;
    mpWipe(a, n * sizeof(digit));
    std::free(a);
}

void mpClear(digit* w, std::uint64_t n) {
    if (n) std::memset(w, 0, n * sizeof(digit));
}

void mpCopy(digit* w, const digit* u, std::uint64_t n) {
    // Ascending, so a copy to a lower address within the same array is safe.
    if (n && w != u) std::memmove(w, u, n * sizeof(digit));
}

void mpSetSmall(digit* w, digit d, std::uint64_t n) {
    if (n == 0) return;
    w[0] = d;
    mpClear(w + 1, n - 1);
}

// The library's fatal error and its wipe.
//
// A terminal has no message boxes: the fatal display is one line on standard
// error, titled like the box it stands for, and the process ends through
// exit() so that buffered output reaches its destination first.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "digits/assert.h"
#include "digits/digits.h"
#include "digits/fuzzhooks.h"

void mpFatal(const char* text) {
    std::fflush(stdout);
    std::fprintf(stderr, "Numerion Error: %s\n", text);
    FUZZ_FATAL();  // fuzz build: back to the harness
    std::exit(1);
}

void mpAssertFailed(const char* routine, const char* condition) {
    std::fflush(stdout);
    std::fprintf(stderr, "Numerion Error: ASSERT: %s: %s\n", routine, condition);
    std::abort();
}

// A plain memset before free is a dead store the optimiser may drop. The
// empty asm statement takes the buffer's address and clobbers memory, so the
// compiler must assume the zeros are read and keep the memset, which stays
// as fast as memset itself.
void mpWipe(void* p, std::size_t len) {
    if (len == 0) return;
    std::memset(p, 0, len);
    __asm__ __volatile__("" : : "r"(p) : "memory");
}

unsigned char* mpAllocBytes(std::size_t len) {
    // Fuzz build: past the harness's caps the allocation fails.
    void* p = FUZZ_MAY_ALLOCATE(len, false) ? std::calloc(len ? len : 1, 1) : nullptr;
    if (!p) mpFatal("ALLOC_BYTES: Unable to allocate memory.");
    return static_cast<unsigned char*>(p);
}

void mpFreeBytes(unsigned char* p, std::size_t len) {
    if (!p) return;
    mpWipe(p, len);
    std::free(p);
}

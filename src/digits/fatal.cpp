// The library's fatal error and its wipe.
//
// A terminal has no message boxes: the fatal display is one line on standard
// error, titled like the box it stands for, and the process ends through
// exit() so that buffered output reaches its destination first.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "digits/digits.h"

void mpFatal(const char* text) {
    std::fflush(stdout);
    std::fprintf(stderr, "Numerion Error: %s\n", text);
    std::exit(1);
}

// The stores go through a volatile pointer, so the compiler must perform
// every one of them even when the memory is freed right after.
void mpWipe(void* p, std::size_t len) {
    volatile unsigned char* b = static_cast<volatile unsigned char*>(p);
    for (std::size_t i = 0; i < len; ++i) b[i] = 0;
}

unsigned char* mpAllocBytes(std::size_t len) {
    void* p = std::calloc(len ? len : 1, 1);
    if (!p) mpFatal("ALLOC_BYTES: Unable to allocate memory.");
    return static_cast<unsigned char*>(p);
}

void mpFreeBytes(unsigned char* p, std::size_t len) {
    if (!p) return;
    mpWipe(p, len);
    std::free(p);
}

// Processor features for the optional kernels, read once from cpuid and
// xgetbv; the answers are fixed for the process.
#include "digits/cpu.h"

#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#define ZOLT_CPUID 1
#endif

namespace {

#if defined(ZOLT_CPUID)
// XCR0 through xgetbv; only valid when cpuid reports OSXSAVE.
unsigned long long xcr0() {
    unsigned lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (static_cast<unsigned long long>(hi) << 32) | lo;
}

// Leaf 1 ECX bit 27: OSXSAVE. XCR0 bits 1, 2 (SSE, AVX state) and 5–7
// (opmask, upper halves of ZMM0–15, ZMM16–31) must all be saved. Leaf 7
// EBX bit 16: AVX-512F, bit 21: AVX-512 IFMA.
bool probeAvx512Ifma() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c >> 27 & 1)) return false;
    if ((xcr0() & 0xE6) != 0xE6) return false;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return (b >> 16 & 1) && (b >> 21 & 1);
}
#else
bool probeAvx512Ifma() {
    return false;
}
#endif

bool probePortableForced() {
    const char* name = std::getenv("ZOLT_KERNELS");
    return name != nullptr && std::strcmp(name, "portable") == 0;
}

}  // namespace

int cpuHasAvx512Ifma() {
    static const bool has = probeAvx512Ifma();
    return has;
}

int cpuPortableForced() {
    static const bool forced = probePortableForced();
    return forced;
}

// Montgomery multiplication in radix 2^52 on eight-lane vectors with
// vpmadd52luq/vpmadd52huq (Gueron and Krasnov, "Accelerating big integer
// arithmetic using Intel IFMA extensions", ARITH 2016): operand scanning,
// one limb b[i] a step. The accumulator is a vector of lanes that are not
// kept to 52 bits; a step adds the low halves of a·b[i] and of y·m, y
// chosen to clear the lowest lane modulo 2^52, drops that lane (its carry
// moves into the next), and adds the high halves one lane lower, where they
// now belong. Each lane gains at most four terms below 2^52 a step, so for
// at most 160 steps no lane passes 2^62; one carry pass at the end brings
// the lanes back to 52 bits. No final subtraction: results stay below 2m
// (the almost-Montgomery form), which the next product accepts.
//
// Compiled for AVX-512F and IFMA by target attributes, so the rest of the
// library stays baseline x86-64; the caller checks the processor first.
#include "digits/powmod_ifma.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

namespace {

constexpr std::uint64_t kMask52 = (std::uint64_t{1} << 52) - 1;

#define ZOLT_IFMA __attribute__((target("avx512f,avx512ifma")))

template <unsigned NB>
ZOLT_IFMA void ammKernel(limb52* w, const limb52* a, const limb52* b, const limb52* m,
                         std::uint64_t k0, std::uint64_t n) {
    __m512i r[NB];
    const __m512i zero = _mm512_setzero_si512();
#pragma GCC unroll 24
    for (unsigned j = 0; j < NB; ++j) r[j] = zero;
    const std::uint64_t a0 = a[0], m0 = m[0];
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint64_t bi = b[i];
        const __m512i bv = _mm512_set1_epi64(static_cast<long long>(bi));
        // y from the scalar lane 0, so that its chain does not wait for
        // the vector products.
        const std::uint64_t r0 = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm512_maskz_extracti32x4_epi32(0xF, r[0], 0)));
        const std::uint64_t t = r0 + ((a0 * bi) & kMask52);
        const std::uint64_t y = (t * k0) & kMask52;
        const std::uint64_t carry = (t + ((y * m0) & kMask52)) >> 52;
        const __m512i yv = _mm512_set1_epi64(static_cast<long long>(y));
#pragma GCC unroll 24
        for (unsigned j = 0; j < NB; ++j) {
            const __m512i aj = _mm512_loadu_si512(a + 8 * j);
            const __m512i mj = _mm512_loadu_si512(m + 8 * j);
            r[j] = _mm512_madd52lo_epu64(r[j], aj, bv);
            r[j] = _mm512_madd52lo_epu64(r[j], mj, yv);
        }
        // Lane 0 is now a multiple of 2^52: drop it, keep its carry.
#pragma GCC unroll 24
        for (unsigned j = 0; j + 1 < NB; ++j) r[j] = _mm512_maskz_alignr_epi64(0xFF, r[j + 1], r[j], 1);
        r[NB - 1] = _mm512_maskz_alignr_epi64(0xFF, zero, r[NB - 1], 1);
        r[0] = _mm512_mask_add_epi64(r[0], 1, r[0],
                                     _mm512_set1_epi64(static_cast<long long>(carry)));
#pragma GCC unroll 24
        for (unsigned j = 0; j < NB; ++j) {
            const __m512i aj = _mm512_loadu_si512(a + 8 * j);
            const __m512i mj = _mm512_loadu_si512(m + 8 * j);
            r[j] = _mm512_madd52hi_epu64(r[j], aj, bv);
            r[j] = _mm512_madd52hi_epu64(r[j], mj, yv);
        }
    }
    alignas(64) std::uint64_t lanes[8 * NB];
#pragma GCC unroll 24
    for (unsigned j = 0; j < NB; ++j) _mm512_store_si512(lanes + 8 * j, r[j]);
    std::uint64_t c = 0;
    for (unsigned j = 0; j < 8 * NB; ++j) {
        const std::uint64_t v = lanes[j] + c;
        w[j] = v & kMask52;
        c = v >> 52;
    }
}

constexpr IfmaMulFn kKernels[kIfmaMaxBlocks + 1] = {
    nullptr,         ammKernel<1>,  ammKernel<2>,  ammKernel<3>,  ammKernel<4>,  ammKernel<5>,
    ammKernel<6>,  ammKernel<7>,  ammKernel<8>,  ammKernel<9>,  ammKernel<10>, ammKernel<11>,
    ammKernel<12>, ammKernel<13>, ammKernel<14>, ammKernel<15>, ammKernel<16>, ammKernel<17>,
    ammKernel<18>, ammKernel<19>, ammKernel<20>};

}  // namespace

IfmaMulFn ifmaMontMul(unsigned blocks) {
    return blocks <= kIfmaMaxBlocks ? kKernels[blocks] : nullptr;
}

#else

IfmaMulFn ifmaMontMul(unsigned) {
    return nullptr;
}

#endif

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
using u128 = unsigned __int128;

#define ZOLT_IFMA __attribute__((target("avx512f,avx512ifma")))

constexpr unsigned kSplitBlocks = 14;

// Lane l of x, for l < 2.
ZOLT_IFMA inline std::uint64_t lane(__m512i x, int l) {
    const __m128i low = _mm512_maskz_extracti32x4_epi32(0xF, x, 0);
    return static_cast<std::uint64_t>(l == 0 ? _mm_cvtsi128_si64(low) : _mm_extract_epi64(low, 1));
}

// The step's vectors: drop lane 0 of each, the next block's lane 0 moving in.
template <unsigned NB>
ZOLT_IFMA inline void shiftLanes(__m512i* r) {
#pragma GCC unroll 24
    for (unsigned j = 0; j + 1 < NB; ++j) r[j] = _mm512_maskz_alignr_epi64(0xFF, r[j + 1], r[j], 1);
    r[NB - 1] = _mm512_maskz_alignr_epi64(0xFF, _mm512_setzero_si512(), r[NB - 1], 1);
}

// Two accumulators, p for a·b[i] and q for y·m, so that each vector takes
// two dependent multiply-adds a step instead of four; from kSplitBlocks
// blocks on their registers would spill, and q is p (the products are then
// bound by throughput, not by the chain). The true lane 0 is
// kept in a scalar, s0, from lane 1 at the step's start and the products
// that reach it: y needs no vector result of its own step, only lane 1 of
// the previous one. The vectors' own lane 0 is never used.
template <unsigned NB>
ZOLT_IFMA void ammKernel(limb52* w, const limb52* a, const limb52* b, const limb52* m,
                         std::uint64_t k0, std::uint64_t n) {
    constexpr bool split = NB < kSplitBlocks;
    __m512i p[NB], qs[split ? NB : 1];
    __m512i* q = split ? qs : p;
#pragma GCC unroll 24
    for (unsigned j = 0; j < NB; ++j) p[j] = q[j] = _mm512_setzero_si512();
    const std::uint64_t a0 = a[0], a1 = a[1], m0 = m[0], m1 = m[1];
    std::uint64_t s0 = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint64_t bi = b[i];
        const std::uint64_t v1 = lane(split ? _mm512_add_epi64(p[0], q[0]) : p[0], 1);
        const u128 ab = static_cast<u128>(a0) * bi;
        const std::uint64_t t = s0 + (static_cast<std::uint64_t>(ab) & kMask52);
        const std::uint64_t y = (t * k0) & kMask52;
        const u128 my = static_cast<u128>(m0) * y;
        const std::uint64_t carry = (t + (static_cast<std::uint64_t>(my) & kMask52)) >> 52;
        s0 = v1 + ((a1 * bi) & kMask52) + static_cast<std::uint64_t>(ab >> 52) + carry +
             ((m1 * y) & kMask52) + static_cast<std::uint64_t>(my >> 52);
        const __m512i bv = _mm512_set1_epi64(static_cast<long long>(bi));
        const __m512i yv = _mm512_set1_epi64(static_cast<long long>(y));
#pragma GCC unroll 24
        for (unsigned j = 0; j < NB; ++j) {
            p[j] = _mm512_madd52lo_epu64(p[j], _mm512_loadu_si512(a + 8 * j), bv);
            q[j] = _mm512_madd52lo_epu64(q[j], _mm512_loadu_si512(m + 8 * j), yv);
        }
        shiftLanes<NB>(p);
        if (split) shiftLanes<NB>(q);
#pragma GCC unroll 24
        for (unsigned j = 0; j < NB; ++j) {
            p[j] = _mm512_madd52hi_epu64(p[j], _mm512_loadu_si512(a + 8 * j), bv);
            q[j] = _mm512_madd52hi_epu64(q[j], _mm512_loadu_si512(m + 8 * j), yv);
        }
    }
    alignas(64) std::uint64_t lanes[8 * NB];
#pragma GCC unroll 24
    for (unsigned j = 0; j < NB; ++j)
        _mm512_store_si512(lanes + 8 * j, split ? _mm512_add_epi64(p[j], q[j]) : p[j]);
    lanes[0] = s0;
    std::uint64_t c = 0;
    for (unsigned j = 0; j < 8 * NB; ++j) {
        const std::uint64_t v = lanes[j] + c;
        w[j] = v & kMask52;
        c = v >> 52;
    }
}

constexpr ifmaMulFn kKernels[kIfmaMaxBlocks + 1] = {
    nullptr,       ammKernel<1>,  ammKernel<2>,  ammKernel<3>,  ammKernel<4>,  ammKernel<5>,
    ammKernel<6>,  ammKernel<7>,  ammKernel<8>,  ammKernel<9>,  ammKernel<10>, ammKernel<11>,
    ammKernel<12>, ammKernel<13>, ammKernel<14>, ammKernel<15>, ammKernel<16>, ammKernel<17>,
    ammKernel<18>, ammKernel<19>, ammKernel<20>};

}  // namespace

ifmaMulFn ifmaMontMul(unsigned blocks) {
    return blocks <= kIfmaMaxBlocks ? kKernels[blocks] : nullptr;
}

#else

ifmaMulFn ifmaMontMul(unsigned) {
    return nullptr;
}

#endif

// The single-precision steps long division is built from.
#include "digits/digits.h"
#include "digits/kernels.h"
#include "digits/limb.h"
#include "digits/mulinternal.h"

// With hi < v after the optional subtraction, (hi, lo) / v is below 2^32, so
// one 64-bit division gives the quotient digit and the remainder.
int mpDivDouble(digit* q, digit* r, digit hi, digit lo, digit v) {
    int top = hi >= v;
    if (top) hi -= v;
    ddigit t = (ddigit{hi} << 32) | lo;
    *q = static_cast<digit>(t / v);
    *r = static_cast<digit>(t % v);
    return top;
}

digit mpSubMulDigit(digit top, digit* u, const digit* v, digit qd, std::uint64_t n) {
    if (qd == 0) return top;
    // k carries the high half of each product plus the borrow of the
    // subtraction below it; qd·v[i] + k < 2^64, so it never overflows.
    ddigit k = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
        ddigit p = ddigit{qd} * v[i] + k;
        digit lo = static_cast<digit>(p);
        k = (p >> 32) + (u[i] < lo);
        u[i] -= lo;
    }
    return top - static_cast<digit>(k);
}

int mpEstimateTooHigh(digit qd, digit rd, digit vd, digit ud) {
    return ddigit{qd} * vd > ((ddigit{rd} << 32) | ud);
}

namespace {

// A limb of two digits, the lower first: one plain load where the build has
// limbs (limb.h).
std::uint64_t loadPair(const digit* p) {
#ifdef ZOLT_LIMB64
    return mpLoadLimb(p);
#else
    return p[0] | std::uint64_t{p[1]} << 32;
#endif
}

void storePair(digit* p, std::uint64_t x) {
#ifdef ZOLT_LIMB64
    mpStoreLimb(p, x);
#else
    p[0] = static_cast<digit>(x);
    p[1] = static_cast<digit>(x >> 32);
#endif
}

}  // namespace

// The portable row of the kernel sets (kernels.h), through mpMulWide. k, the
// high limb plus the borrow below it, stays below 2^64: u·d + k < 2^128.
std::uint64_t mpSubMulLimbsPortable(digit* w, const digit* u, std::uint64_t m, std::uint64_t d) {
    std::uint64_t k = 0;
    for (std::uint64_t i = 0; i < m; ++i) {
        const std::uint64_t wl = loadPair(w + 2 * i);
        const mpWide p = mpMulWide(loadPair(u + 2 * i), d, k);
        k = p.hi + (wl < p.lo);
        storePair(w + 2 * i, wl - p.lo);
    }
    return k;
}

#ifdef ZOLT_LIMB64
// ⌊(B³ − 1)/(d1, d0)⌋ − B (B = 2^64) for a normalised (d1, d0) (Möller and
// Granlund, "Improved division by invariant integers", 2011, Algorithm 6),
// from the 2/1 reciprocal ⌊(B² − 1)/d1⌋ − B = ⌊(B² − 1 − B·d1)/d1⌋, whose
// dividend (B − 1 − d1, B − 1) has a top limb below d1: one hardware 2/1
// division where B² − 1 itself would take two. Shared by the long division
// and the roots' own short division.
mpLimb mpReciprocal3by2(mpLimb d1, mpLimb d0) {
    mpLimb v = static_cast<mpLimb>((mpDlimb{~d1} << 64 | ~mpLimb{0}) / d1);
    mpLimb p = d1 * v + d0;
    if (p < d0) {
        --v;
        if (p >= d1) {
            --v;
            p -= d1;
        }
        p -= d1;
    }
    const mpDlimb t = mpDlimb{v} * d0;
    const mpLimb t1 = static_cast<mpLimb>(t >> 64), t0 = static_cast<mpLimb>(t);
    p += t1;
    if (p < t1) {
        --v;
        if (p > d1 || (p == d1 && t0 >= d0)) --v;
    }
    return v;
}
#endif

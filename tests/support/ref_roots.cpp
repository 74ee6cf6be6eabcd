/*
 * Computes floor roots and modular powers on n-digit buffers through the mp routines. Both roots
 * descend from u, which is never below the root, and stop at the first estimate that fails to
 * shrink. The power walks the exponent from its lowest bit, holding a partial result beside a
 * repeatedly squared base.
 */
#include "support/ref_roots.h"

#include <vector>

namespace {

using Buf = std::vector<digit>;

// 0 and 1 are their own roots; catching them here also keeps a zero u from becoming the first
// divisor.
bool belowTwo(const digit* u, std::uint64_t n) {
    return mpCmpSmall(u, 1, n) <= 0;
}

// q = ⌊u/x⌋, all n digits.
void quotient(digit* q, const digit* u, const digit* x, std::uint64_t n) {
    Buf r(n);
    mpDivMod(q, r.data(), u, n, x, n);
}

}  // namespace

void refFloorSqrt(digit* w, const digit* u, std::uint64_t n) {
    if (belowTwo(u, n)) {
        mpCopy(w, u, n);
        return;
    }
    Buf x(u, u + n), q(n), y(n);
    for (;;) {
        quotient(q.data(), u, x.data(), n);
        digit carry = mpAdd(y.data(), x.data(), q.data(), n);
        mpShr(y.data(), y.data(), 1, n);
        // x + q may need one bit more than n digits; after halving, that carry is the top bit.
        y[n - 1] |= carry << 31;
        if (mpCmp(y.data(), x.data(), n) >= 0) break;
        x = y;
    }
    mpCopy(w, x.data(), n);
}

void refFloorCbrt(digit* w, const digit* u, std::uint64_t n) {
    if (belowTwo(u, n)) {
        mpCopy(w, u, n);
        return;
    }
    Buf x(u, u + n), q1(n), q(n), sum(n + 1), y(n + 1);
    for (;;) {
        quotient(q1.data(), u, x.data(), n);
        // Dividing by x twice gives ⌊u/x²⌋ without forming x², which could outgrow n digits.
        quotient(q.data(), q1.data(), x.data(), n);
        // 2x + q over n + 1 digits, each carry kept.
        for (std::uint64_t i = 0; i < n; ++i) sum[i] = x[i];
        sum[n] = 0;
        Buf qq(q);
        qq.push_back(0);
        mpAdd(sum.data(), sum.data(), sum.data(), n + 1);
        mpAdd(sum.data(), sum.data(), qq.data(), n + 1);
        mpDivSmall(y.data(), sum.data(), 3, n + 1);
        Buf xx(x);
        xx.push_back(0);
        // For u = 10 the estimates run 10, 6, 4, 2, and then 2 again, which ends the loop.
        if (mpCmp(y.data(), xx.data(), n + 1) >= 0) break;
        for (std::uint64_t i = 0; i < n; ++i) x[i] = y[i];
    }
    mpCopy(w, x.data(), n);
}

void refPowMod(digit* w, const digit* x, const digit* e, const digit* m, std::uint64_t n) {
    if (n == 0) return;
    Buf result(n), base(n);
    // With e = 0 the loop never runs, so the starting 1 must already be reduced: 0 for m = 1.
    mpSetSmall(result.data(), mpCmpSmall(m, 1, n) == 0 ? 0 : 1, n);
    mpMod(base.data(), x, n, m, n);
    std::uint64_t bits = mpBitLen(e, n);
    for (std::uint64_t i = 0; i < bits; ++i) {
        if ((e[i / 32] >> (i % 32)) & 1) mpMulMod(result.data(), result.data(), base.data(), m, n);
        mpMulMod(base.data(), base.data(), base.data(), m, n);
    }
    mpCopy(w, result.data(), n);
}

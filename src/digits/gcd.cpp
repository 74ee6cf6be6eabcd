// Greatest common divisor.
//
// One Euclidean step, then Stein's binary gcd (Knuth, TAOCP vol. 2, §4.5.2,
// Algorithm B). The first remainder brings the larger operand down to the
// size of the smaller, which the binary method, removing about one bit per
// subtraction, would otherwise take many steps to do.
//
// The plan:
// 1. u = max(x, y), v = min(x, y) (copies).
// 2. v = 0: the gcd is u. Otherwise (u, v) = (v, u mod v); v = 0 now: the gcd is u.
// 3. Take out 2^k, the largest power of two dividing both.
// 4. Until u = 0: make u and v odd; replace the larger by half the
//    difference (both odd, so the difference is even).
// 5. The gcd is v·2^k.
//
// Departures from the step-by-step halving: each run of factors two is
// shifted out at once, and the loop works on the digits u and v still
// occupy, which only shrink.
#include <bit>
#include <utility>

#include "digits/digits.h"

namespace {

// Trailing zero bits of u, which must not be zero.
std::uint64_t trailingZeros(const digit* u) {
    std::uint64_t i = 0;
    while (u[i] == 0) ++i;
    return 32 * i + static_cast<std::uint64_t>(std::countr_zero(u[i]));
}

// 4. u, v > 0 of len digits; v stays non-zero (a difference of 0 goes to u),
// so on return v is the odd part of the gcd.
void binaryGcd(digit* u, digit* v, std::uint64_t len) {
    while (!mpAllZero(u, len)) {
        mpShr(u, u, trailingZeros(u), len);
        mpShr(v, v, trailingZeros(v), len);
        if (mpCmp(v, u, len) <= 0) {
            mpSub(u, u, v, len);
            mpShr(u, u, 1, len);
        } else {
            mpSub(v, v, u, len);
            mpShr(v, v, 1, len);
        }
        while (u[len - 1] == 0 && v[len - 1] == 0) --len;
    }
}

}  // namespace

// w may be x or y: both are copied before w is written.
void mpGcd(digit* w, const digit* x, const digit* y, std::uint64_t n) {
    // 1.
    mpScratch su(n), sv(n), sr(n);
    digit *u = su, *v = sv, *r = sr;
    mpCopy(u, x, n);
    mpCopy(v, y, n);
    if (mpCmp(u, v, n) < 0) std::swap(u, v);

    // 2.
    if (mpAllZero(v, n)) {
        mpCopy(w, u, n);
        return;
    }
    mpMod(r, u, n, v, n);
    std::swap(u, v);
    std::swap(v, r);
    if (mpAllZero(v, n)) {
        mpCopy(w, u, n);
        return;
    }

    // 3. v < u, so both fit in the significant digits of u; the digits above
    // stay zero through every shift and subtraction below.
    const std::uint64_t len = mpSigDigits(u, n);
    const std::uint64_t tu = trailingZeros(u), tv = trailingZeros(v);
    const std::uint64_t k = tu < tv ? tu : tv;
    mpShr(u, u, k, len);
    mpShr(v, v, k, len);

    // 4. and 5.
    binaryGcd(u, v, len);
    mpShl(w, v, k, n);
}

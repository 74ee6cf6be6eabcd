// Integer square and cube roots by Newton's iteration from above.
//
// For the k-th root (k = 2, 3) with r = ⌊u^(1/k)⌋, one step maps x > 0 to
//     y = ⌊((k−1)·x + ⌊u / x^(k−1)⌋) / k⌋.
// (*) If x > r then r <= y < x; if x = r then y >= x. So from any start
// x0 >= r the values fall strictly until the first step that does not
// decrease, and the x at that point is r.
//   Proof: (k−1)·x is an integer, so y = ⌊((k−1)·x + u/x^(k−1)) / k⌋, and by
//   the inequality of arithmetic and geometric means the inner value is at
//   least u^(1/k), so y >= r. If x > r then x^k > u, u/x^(k−1) < x and the
//   inner value is below x, so y < x. If x = r then u/x^(k−1) >= x, so
//   y >= x.
//
// Starting at u itself (>= r) is correct but slow: each early step only
// halves (square root) or takes two thirds of (cube root) the excess. We
// start at 2^⌈b/k⌉ for u of b bits, which is above r because u < 2^b; it is
// within a factor 2 of the root, so the quadratic convergence holds from the
// first step and about log2(b) steps suffice. The result is the same.
#include "digits/digits.h"

namespace {

// x = 2^s over n digits (s < 32n).
void setPowerOfTwo(digit* x, std::uint64_t s, std::uint64_t n) {
    mpClear(x, n);
    x[s / 32] = digit{1} << (s % 32);
}

// q = ⌊u/x⌋ over n digits; r is scratch of n digits. Only the significant
// digits take part, so a short x costs a short division.
void divFloor(digit* q, digit* r, const digit* u, const digit* x, std::uint64_t n) {
    std::uint64_t un = mpSigDigits(u, n), xn = mpSigDigits(x, n);
    mpClear(q, n);
    if (un != 0) mpDivMod(q, r, u, un, x, xn);
}

// Iterate x, next value y, quotient q and remainder r: n + 1 digits each,
// the extra digit for the carries of the cube root's 2x + q.
struct RootWork {
    mpScratch x, y, q, r;
    explicit RootWork(std::uint64_t n) : x(n + 1), y(n + 1), q(n + 1), r(n + 1) {}
};

}  // namespace

// w = ⌊√u⌋, all n digits; w may be u.
// 1. u < 2 is its own root.
// 2. x = 2^⌈b/2⌉. Repeat: q = ⌊u/x⌋, y = ⌊(x + q)/2⌋ with the carry of the
//    n-digit sum as the top bit of the half; stop when y >= x, else x = y.
// 3. w = x.
void mpFloorSqrt(digit* w, const digit* u, std::uint64_t n) {
    // 1.
    if (mpCmpSmall(u, 1, n) <= 0) {
        mpCopy(w, u, n);
        return;
    }
    // 2.
    RootWork s(n);
    std::uint64_t b = mpBitLen(u, n);
    setPowerOfTwo(s.x, (b + 1) / 2, n);
    for (;;) {
        divFloor(s.q, s.r, u, s.x, n);
        digit carry = mpAdd(s.y, s.x, s.q, n);
        mpShr(s.y, s.y, 1, n);
        s.y.p[n - 1] |= carry << 31;
        if (mpCmp(s.y, s.x, n) >= 0) break;
        mpCopy(s.x, s.y, n);
    }
    // 3.
    mpCopy(w, s.x, n);
}

// w = ⌊∛u⌋, all n digits; w may be u.
// 1. u < 2 is its own root.
// 2. x = 2^⌈b/3⌉. Repeat: q = ⌊⌊u/x⌋/x⌋, y = ⌊(2x + q)/3⌋ with the sum held
//    in n + 1 digits; stop when y >= x, else x = y.
// 3. w = x.
void mpFloorCbrt(digit* w, const digit* u, std::uint64_t n) {
    // 1.
    if (mpCmpSmall(u, 1, n) <= 0) {
        mpCopy(w, u, n);
        return;
    }
    // 2.
    RootWork s(n);
    std::uint64_t b = mpBitLen(u, n);
    setPowerOfTwo(s.x, (b + 2) / 3, n);
    for (;;) {
        divFloor(s.y, s.r, u, s.x, n);
        divFloor(s.q, s.r, s.y, s.x, n);
        // 2x + q < 2^(32n+1) + 2^(32n) fits n + 1 digits; x[n] and q[n] stay 0.
        s.y.p[n] = mpShl(s.y, s.x, 1, n);
        mpAdd(s.y, s.y, s.q, n + 1);
        mpDivSmall(s.y, s.y, 3, n + 1);
        if (mpCmp(s.y, s.x, n + 1) >= 0) break;
        mpCopy(s.x, s.y, n);
    }
    // 3.
    mpCopy(w, s.x, n);
}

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
// halves (square root) or takes two thirds of (cube root) the excess, and
// a start at a power of two above the root still costs about log2(b) full
// divisions for u of b bits. We start from the root of u's top half
// instead (Brent and Zimmermann, Modern Computer Arithmetic, §1.5.1, in the
// Newton-from-above form): with r' = ⌊(u / 2^(k·s))^(1/k)⌋, computed the
// same way, x0 = (r' + 1)·2^s is above r because u < (r' + 1)^k·2^(k·s),
// and it carries as many correct bits as r', so one step nearly doubles
// them and two or three full-size divisions finish; the sizes halve down
// the recursion, which ends at 64 bits with a floating-point root corrected
// to the exact one. The result is the same.
#include <cmath>

#include "digits/digits.h"

namespace {

// ⌊√v⌋ and ⌊∛v⌋ of a 64-bit value: the floating-point root, then exact
// corrections (the double's 53 bits leave it a little off near 2^64).
std::uint64_t sqrt64(std::uint64_t v) {
    constexpr std::uint64_t kMax = 0xFFFFFFFFu;  // ⌊√(2^64 − 1)⌋
    auto r = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(v)));
    if (r > kMax) r = kMax;
    while (r * r > v) --r;
    while (r < kMax && (r + 1) * (r + 1) <= v) ++r;
    return r;
}

std::uint64_t cbrt64(std::uint64_t v) {
    constexpr std::uint64_t kMax = 2642245;  // ⌊∛(2^64 − 1)⌋
    auto r = static_cast<std::uint64_t>(std::cbrt(static_cast<double>(v)));
    if (r > kMax) r = kMax;
    while (r * r * r > v) --r;
    while (r < kMax && (r + 1) * (r + 1) * (r + 1) <= v) ++r;
    return r;
}

using RootFn = void (*)(digit*, const digit*, std::uint64_t);

// x (n digits) = a start at or above ⌊u^(1/k)⌋ for u >= 2 of b bits, from
// the root of the top bits (see above): b <= 64 is exact; up to 64k bits the
// top 64 bits; beyond, about the top half plus 32 bits, so the start has
// about b/(2k) + 16 correct bits.
void rootStart(digit* x, const digit* u, std::uint64_t n, unsigned k, RootFn root) {
    const std::uint64_t b = mpBitLen(u, n);
    mpClear(x, n);
    if (b <= 64) {
        std::uint64_t v = u[0] | (n > 1 ? std::uint64_t{u[1]} << 32 : 0);
        std::uint64_t r = k == 2 ? sqrt64(v) : cbrt64(v);
        x[0] = static_cast<digit>(r);
        if (n > 1) x[1] = static_cast<digit>(r >> 32);
        return;
    }
    const std::uint64_t s = b <= 64 * k ? (b - 64 + k - 1) / k : b / (2 * k) - 32 / k;
    mpScratch top(n);
    mpShr(top, u, k * s, n);
    const std::uint64_t tn = mpSigDigits(top, n);
    root(top, top, tn);
    // x = (r' + 1)·2^s; r' + 1 stays within tn digits' worth plus a carry.
    mpCopy(x, top, tn);
    for (std::uint64_t i = 0; i < n && ++x[i] == 0; ++i) {
    }
    mpShl(x, x, s, n);
}

// q = ⌊u/x⌋ over n digits; r is scratch of n digits. Only the significant
// digits take part, so a short x costs a short division.
void divFloor(digit* q, digit* r, const digit* u, const digit* x, std::uint64_t n) {
    std::uint64_t un = mpSigDigits(u, n), xn = mpSigDigits(x, n);
    mpClear(q, n);
    if (un != 0 && un >= xn) mpDivMod(q, r, u, un, x, xn);
}

// Iterate x, next value y, quotient q and remainder r: n + 1 digits each,
// the extra digit for the carries of the cube root's 2x + q; sq holds x².
struct RootWork {
    mpScratch x, y, q, r, sq;
    explicit RootWork(std::uint64_t n) : x(n + 1), y(n + 1), q(n + 1), r(n + 1), sq(2 * n + 2) {}
};

}  // namespace

// w = ⌊√u⌋, all n digits; w may be u.
// 1. u < 2 is its own root.
// 2. x = the start from the top half's root. Repeat: q = ⌊u/x⌋, y = ⌊(x + q)/2⌋ with the carry of
// the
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
    rootStart(s.x, u, n, 2, mpFloorSqrt);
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
// 2. x = the start from the top half's root. Repeat: q = ⌊u/x²⌋ (which is
//    ⌊⌊u/x⌋/x⌋, in one division), y = ⌊(2x + q)/3⌋ with the sum held in
//    n + 1 digits; stop when y >= x, else x = y.
// 3. w = x.
void mpFloorCbrt(digit* w, const digit* u, std::uint64_t n) {
    // 1.
    if (mpCmpSmall(u, 1, n) <= 0) {
        mpCopy(w, u, n);
        return;
    }
    // 2.
    RootWork s(n);
    rootStart(s.x, u, n, 3, mpFloorCbrt);
    for (;;) {
        // x <= the start, below 2^(32n), and x² <= u·(1 + small) fits 2n digits.
        const std::uint64_t xn = mpSigDigits(s.x, n);
        mpSqr(s.sq, s.x, xn);
        const std::uint64_t sn = mpSigDigits(s.sq, 2 * xn), un = mpSigDigits(u, n);
        mpClear(s.q, n + 1);
        if (sn <= un) mpDivMod(s.q, s.r, u, un, s.sq, sn);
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

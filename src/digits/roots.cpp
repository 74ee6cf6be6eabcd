// Integer square and cube roots by recursion on the top half of the digits:
// Zimmermann's Karatsuba square root ("Karatsuba Square Root", INRIA RR-3805,
// 1999; Brent and Zimmermann, Modern Computer Arithmetic, §1.5.2, Algorithm
// SqrtRem), and the same scheme for the cube root, which is Newton's
// iteration with the precision doubled at each level and the division of
// each step only half the size.
//
// For the k-th root (k = 2, 3) of a normalised a of k·m digits (β = 2^32;
// the root then has its top bit set), split a = A·β^(k·l) + L. The root r'
// of A and its remainder A − r'^k (by recursion) give x0 = r'·β^l <= r,
// r − x0 < β^l. One Newton step from below,
//     x1 = x0 + ⌊(a − x0^k) / (k·x0^(k−1))⌋,
// overshoots the real root by δ²/(2·x0) (k = 2) or about δ²/x0 (k = 3),
// δ < β^l, so x1 is r or r + 1 for l <= m/2 (k = 2) and 2l < m (k = 3). The
// step divides only the recursive remainder and the next digits of L by
// k·r'^(k−1), half the size of a. A negative remainder a − x1^k means
// x1 = r + 1: x1 −= 1 and the remainder grows by 2r + 1 (k = 2) or
// 3r(r + 1) + 1 (k = 3).
//
// mpFloorSqrt and mpFloorCbrt need no remainder: they shift u left so that
// the root carries at least 32 guard bits, and the top level stops at x1
// whenever its low digit is non-zero, since r and r + 1 then agree above it.
// One scratch block holds every level's arrays.
#include <cmath>

#include "digits/digits.h"
#include "digits/mulinternal.h"

namespace {

// ⌊√v⌋ of a 64-bit value: the floating-point root, then exact corrections
// (the double's 53 bits leave it a little off near 2^64).
std::uint64_t sqrt64(std::uint64_t v) {
    constexpr std::uint64_t kMax = 0xFFFFFFFFu;  // ⌊√(2^64 − 1)⌋
    auto r = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(v)));
    if (r > kMax) r = kMax;
    while (r * r > v) --r;
    while (r < kMax && (r + 1) * (r + 1) <= v) ++r;
    return r;
}

// ---- Square root: the recursion on whole digits ---------------------------

// Scratch digits of sqrtRem for a root of m digits: the top half's
// remainder, then this level's dividend (later the remainder), quotient,
// division remainder and q², or the deeper levels' own.
std::uint64_t sqrtScratch(std::uint64_t m) {
    if (m <= 1) return 0;
    const std::uint64_t l = m / 2, h = m - l;
    const std::uint64_t here = (m + 1) + m + m + 2 * l, below = sqrtScratch(h);
    return h + (here > below ? here : below);
}

// s (m digits) = ⌊√a⌋, r (m digits) = a − s² with its bit 32m returned
// (r <= 2s), for a of 2m digits whose top digit is at least β/4 (β = 2^32),
// ws of sqrtScratch(m) digits. Zimmermann's step (RR-3805, Algorithm
// SqrtRem) on a = A·β^(2l) + a1·β^l + a0, l = ⌊m/2⌋, h = m − l:
// 1. s', r' = the root and remainder of A (2h digits), by recursion.
// 2. q, u = ⌊(r'·β^l + a1) / 2s'⌋ and the remainder, by dividing half the
//    dividend by s' (normalised, so mpDivMod shifts nothing). q <= β^l; at
//    q = β^l the root's low half is β^l − 1 (the root is below
//    (s' + 1)·β^l), so q becomes β^l − 1 and u grows by 2s'.
// 3. s = s'·β^l + q is the root or one above it: r = u·β^l + a0 − q²,
//    negative only in the second case, where s −= 1 and r += 2s + 1.
// With rootOnly, step 3 is skipped whenever q's low digit is non-zero: the
// caller then only needs s ∈ {root, root + 1} above that digit.
digit sqrtRem(digit* s, digit* r, const digit* a, std::uint64_t m, digit* ws, bool rootOnly) {
    if (m == 1) {
        const std::uint64_t v = a[0] | std::uint64_t{a[1]} << 32;
        const std::uint64_t x = sqrt64(v), rem = v - x * x;
        s[0] = static_cast<digit>(x);
        r[0] = static_cast<digit>(rem);
        return static_cast<digit>(rem >> 32);
    }
    mpCheckInterrupt();  // a level of the recursion
    const std::uint64_t l = m / 2, h = m - l;
    // 1.
    digit* rp = ws;
    digit* sp = s + l;
    const digit c = sqrtRem(sp, rp, a + 2 * l, h, ws + h, false);
    // 2. The dividend in nv (m + 1 digits), halved.
    digit* nv = ws + h;
    digit* q = nv + m + 1;
    digit* rho = q + m;
    digit* q2 = rho + m;
    mpCopy(nv, a + l, l);
    mpCopy(nv + l, rp, h);
    nv[m] = c;
    const digit low = nv[0] & 1;
    mpShr(nv, nv, 1, m + 1);
    mpDivMod(q, rho, nv, m, sp, h);
    digit uTop = 0;  // u's bits above 32h, beside u = 2·rho + low
    if (q[l] != 0) {
        for (std::uint64_t i = 0; i < l; ++i) q[i] = 0xFFFFFFFFu;
        uTop = mpAdd(rho, rho, sp, h);
    }
    mpCopy(s, q, l);
    if (rootOnly && q[0] != 0) return 0;
    // 3. R = u·β^l + a0 − q² in nv, two's complement over m + 1 digits.
    digit* rr = nv;
    mpCopy(rr, a, l);
    const digit out = mpShl(rr + l, rho, 1, h);
    rr[l] |= low;
    rr[m] = uTop << 1 | out;
    mpSqr(q2, q, l);
    mpSubFrom(rr, m + 1, q2, 2 * l);
    if (rr[m] >> 31) {
        const digit one = 1;
        mpSubFrom(s, m, &one, 1);
        mpAddInto(rr, m + 1, s, m);
        mpAddInto(rr, m + 1, s, m);
        mpAddInto(rr, m + 1, &one, 1);
    }
    mpCopy(r, rr, m);
    return rr[m];
}

// ---- Cube root: the recursion on whole digits -----------------------------

// c (3 digits) = x³.
void cube32(digit* c, digit x) {
    c[0] = x;
    c[1] = mpMulSmall(c, c, x, 1);
    c[2] = mpMulSmall(c, c, x, 2);
}

// s = ⌊∛a⌋ and r (3 digits) = a − s³ for a of 3 digits: the floating-point
// root, then exact corrections on three-digit cubes.
void cbrt96(digit* s, digit* r, const digit* a) {
    const double v = (static_cast<double>(a[2]) * 4294967296.0 + a[1]) * 4294967296.0 + a[0];
    auto x = static_cast<std::uint64_t>(std::cbrt(v));
    if (x > 0xFFFFFFFFu) x = 0xFFFFFFFFu;
    digit c[3];
    for (cube32(c, static_cast<digit>(x)); mpCmp(c, a, 3) > 0;) cube32(c, static_cast<digit>(--x));
    while (x < 0xFFFFFFFFu) {
        digit next[3];
        cube32(next, static_cast<digit>(x + 1));
        if (mpCmp(next, a, 3) > 0) break;
        ++x;
        mpCopy(c, next, 3);
    }
    s[0] = static_cast<digit>(x);
    mpSub(r, a, c, 3);
}

// The low half's length for a root of m >= 2 digits: 2l < m keeps one step
// back enough; at m = 2 the step may overshoot by up to three, which the
// step-back loop absorbs.
std::uint64_t cbrtLow(std::uint64_t m) {
    return m == 2 ? 1 : (m - 1) / 2;
}

// Scratch digits of cbrtRem for a root of m digits: the top half's root and
// remainder, then this level's arrays (see cbrtRem), or the deeper levels'.
std::uint64_t cbrtScratch(std::uint64_t m) {
    if (m <= 1) return 0;
    const std::uint64_t l = cbrtLow(m), h = m - l, nn = 2 * h + 1 + l;
    const std::uint64_t here =
        (2 * h + 1) + 3 * nn + (2 * l + 2) + (m + 2) + (2 * l + m + 4) + 2 * (2 * m + 2);
    const std::uint64_t below = cbrtScratch(h);
    return (2 * h + 1) + (m + 1) + (here > below ? here : below);
}

// s (m digits) = ⌊∛a⌋ and r (2m + 1 digits) = a − s³ for a of 3m digits
// whose top digit is at least β/8, ws of cbrtScratch(m) digits. On
// a = A·β^(3l) + L1·β^(2l) + L0 (l = cbrtLow(m), h = m − l):
// 1. r', m' = the root and remainder of A (3h digits), by recursion.
// 2. D = 3r'², N = m'·β^l + L1; q, ρ = ⌊N/D⌋, N mod D (q <= β^l + 2).
// 3. x = r'·β^l + q.
// 4. R = a − x³ = ρ·β^(2l) + L0 − q²·(3r'·β^l + q).
// 5. While R < 0: x −= 1, R += 3x(x + 1) + 1 (over m + 1 digits: at m = 2
//    x may start at β^m + 2).
// With rootOnly (and m >= 3), steps 4 and 5 are skipped whenever q's low
// digit is non-zero: the caller then only needs x ∈ {root, root + 1} above
// that digit.
void cbrtRem(digit* s, digit* r, const digit* a, std::uint64_t m, digit* ws, bool rootOnly) {
    if (m == 1) {
        cbrt96(s, r, a);
        return;
    }
    mpCheckInterrupt();  // a level of the recursion
    const std::uint64_t l = cbrtLow(m), h = m - l, nn = 2 * h + 1 + l;
    digit* mp = ws;             // m', 2h + 1 digits
    digit* x = mp + 2 * h + 1;  // m + 1 digits; r' lands in x[l..]
    digit* rest = x + m + 1;
    // 1.
    mpClear(x, m + 1);
    cbrtRem(x + l, mp, a + 3 * l, h, rest, false);
    // 2.
    digit* d = rest;                 // 2h + 1 digits
    digit* nv = d + 2 * h + 1;       // nn digits
    digit* q = nv + nn;              // nn digits
    digit* rho = q + nn;             // nn digits
    digit* q2 = rho + nn;            // 2l + 2 digits
    digit* e = q2 + 2 * l + 2;       // m + 2 digits
    digit* bb = e + m + 2;           // 2l + m + 4 digits
    digit* rr = bb + 2 * l + m + 4;  // 2m + 2 digits
    digit* c = rr + 2 * m + 2;       // 2m + 2 digits
    mpSqr(d, x + l, h);
    d[2 * h] = mpMulSmall(d, d, 3, 2 * h);
    mpCopy(nv, a + 2 * l, l);
    mpCopy(nv + l, mp, 2 * h + 1);
    mpDivMod(q, rho, nv, nn, d, 2 * h + 1);
    // 3., with 3r' put aside for step 4 first.
    mpClear(e, m + 2);
    e[m] = mpMulSmall(e + l, x + l, 3, h);
    mpCopy(x, q, l);
    mpAddInto(x + l, h + 1, q + l, 1);
    if (rootOnly && m >= 3 && q[0] != 0) {
        mpCopy(s, x, m);
        return;
    }
    // 4. E = 3r'·β^l + q, B = q²·E, R in two's complement over 2m + 2 digits.
    mpSqr(q2, q, l + 1);
    mpCopy(e, q, l);
    mpAddInto(e + l, h + 2, q + l, 1);
    mpMulUnbalanced(bb, e, m + 2, q2, 2 * l + 2);
    mpClear(rr, 2 * m + 2);
    mpCopy(rr, a, 2 * l);
    mpAddInto(rr + 2 * l, 2 * m + 2 - 2 * l, rho, 2 * h + 1);
    mpSubFrom(rr, 2 * m + 2, bb, 2 * m + 2);
    // 5.
    const digit one = 1;
    while (rr[2 * m + 1] >> 31) {
        mpSubFrom(x, m + 1, &one, 1);
        mpSqr(c, x, m + 1);
        mpAddInto(c, 2 * m + 2, x, m + 1);
        mpMulSmall(c, c, 3, 2 * m + 2);
        mpAddInto(c, 2 * m + 2, &one, 1);
        mpAddInto(rr, 2 * m + 2, c, 2 * m + 2);
    }
    mpCopy(s, x, m);
    mpCopy(r, rr, 2 * m + 1);
}

}  // namespace

// w = ⌊√u⌋, all n digits; w may be u. u is shifted left by 2t bits into
// 2m digits whose top digit is at least β/4, with one digit more than the
// root needs, so that √ of the shifted value carries t >= 32 guard bits
// below ⌊√u⌋ = ⌊√(u·4^t)⌋ >> t. The top level then stops at its estimate
// s̃ ∈ {S, S + 1} whenever the low digit of s̃ is non-zero: S and S + 1 agree
// above it. w is written after u's last read.
void mpFloorSqrt(digit* w, const digit* u, std::uint64_t n) {
    const std::uint64_t un = mpSigDigits(u, n);
    if (un <= 2) {
        const std::uint64_t v = un == 0 ? 0 : u[0] | (un > 1 ? std::uint64_t{u[1]} << 32 : 0);
        const std::uint64_t x = sqrt64(v);
        mpClear(w, n);
        if (n) w[0] = static_cast<digit>(x);
        return;
    }
    const std::uint64_t b = mpBitLen(u, un), m = (b + 63) / 64 + 1;
    std::uint64_t shift = 64 * m - b;
    shift -= shift & 1;
    mpScratch buf(4 * m + sqrtScratch(m));
    digit* a = buf;
    digit* s = a + 2 * m;
    digit* r = s + m;
    mpCopy(a, u, un);
    mpShl(a, a, shift, 2 * m);
    sqrtRem(s, r, a, m, r + m, true);
    mpShr(s, s, shift / 2, m);
    mpClear(w, n);
    mpCopy(w, s, (un + 1) / 2);
}

// w = ⌊∛u⌋, all n digits; w may be u. As mpFloorSqrt: u is shifted left
// by 3t bits (t >= 32) into 3m digits whose top digit is at least β/8.
void mpFloorCbrt(digit* w, const digit* u, std::uint64_t n) {
    const std::uint64_t un = mpSigDigits(u, n);
    if (un <= 2) {
        const std::uint64_t v = un == 0 ? 0 : u[0] | (un > 1 ? std::uint64_t{u[1]} << 32 : 0);
        digit a[3] = {static_cast<digit>(v), static_cast<digit>(v >> 32), 0}, x, rem[3];
        cbrt96(&x, rem, a);
        mpClear(w, n);
        if (n) w[0] = x;
        return;
    }
    const std::uint64_t b = mpBitLen(u, un), m = (b + 95) / 96 + 1;
    std::uint64_t shift = 96 * m - b;
    shift -= shift % 3;
    mpScratch buf(3 * m + m + 2 * m + 1 + cbrtScratch(m));
    digit* a = buf;
    digit* s = a + 3 * m;
    digit* r = s + m;
    mpCopy(a, u, un);
    mpShl(a, a, shift, 3 * m);
    cbrtRem(s, r, a, m, r + 2 * m + 1, true);
    mpShr(s, s, shift / 3, m);
    mpClear(w, n);
    mpCopy(w, s, (un + 2) / 3);
}

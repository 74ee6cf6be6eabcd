// Integer square and cube roots with remainder by recursion on the top half:
// Zimmermann's Karatsuba square root ("Karatsuba Square Root", INRIA RR-3805,
// 1999; Brent and Zimmermann, Modern Computer Arithmetic, §1.5.2, Algorithm
// SqrtRem), and the same scheme for the cube root.
//
// For the k-th root (k = 2, 3) of u with b bits, the root r = ⌊u^(1/k)⌋ has
// R = ⌊(b−1)/k⌋ + 1 bits. Pick s < R and split u = t·2^(k·s) + L. Since
// ⌊t^(1/k)⌋ = ⌊r / 2^s⌋, the root r' of t (with its remainder t − r'^k, by
// recursion) gives x0 = r'·2^s <= r, with r − x0 < 2^s. One Newton step from
// below, x1 = x0 + ⌊(u − x0^k) / (k·x0^(k−1))⌋, then lands on r or r + 1:
// writing δ = u^(1/k) − x0 < 2^s, the exact Newton value exceeds u^(1/k) by
// δ²/(2·x0) (k = 2) or δ²·(u^(1/k) + 2·x0)/(3·x0²) (k = 3), which is below 1
// for 2s <= R (k = 2) and 2s <= R − 2 (k = 3), because x0 >= 2^(R−1).
//
// The step costs one division of half the size, not a full one: u − x0^k is
// the recursive remainder times 2^(k·s) plus L, and x0^(k−1) is r'^(k−1)
// times a power of two, so with L = L1·2^((k−1)s) + L0 (L1 < 2^s)
//     N = (t − r'^k)·2^s + L1 = q·D + ρ,  D = k·r'^(k−1),  x1 = x0 + q,
//     u − x1^k = ρ·2^((k−1)s) + L0 − B,  B = q² (k = 2), q²·(3·x0 + q) (k = 3).
// A negative remainder means x1 = r + 1: step back once, adding
// 2r + 1 (k = 2) or 3r(r + 1) + 1 (k = 3). The recursion halves the root's
// size each level and ends at 64 bits with a floating-point root corrected to
// the exact one, so the whole costs a few products of the root's size.
#include <cmath>

#include "digits/digits.h"
#include "digits/mulinternal.h"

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

std::uint64_t digitsFor(std::uint64_t bits) {
    return (bits + 31) / 32;
}

// Significant digits of a value held in n digits; 0 for zero.
std::uint64_t sig(const digit* u, std::uint64_t n) {
    return mpSigDigits(u, n);
}

// w (wn digits) = ⌊u / 2^from⌋ mod 2^count, u of un digits.
void bitsOf(digit* w, std::uint64_t wn, const digit* u, std::uint64_t un, std::uint64_t from,
            std::uint64_t count) {
    const std::uint64_t i0 = from / 32;
    const unsigned sh = static_cast<unsigned>(from % 32);
    for (std::uint64_t j = 0; j < wn; ++j) {
        const std::uint64_t i = i0 + j;
        const digit lo = i < un ? u[i] : 0, hi = i + 1 < un ? u[i + 1] : 0;
        w[j] = sh ? (lo >> sh) | (hi << (32 - sh)) : lo;
    }
    const std::uint64_t full = count / 32;
    for (std::uint64_t j = full; j < wn; ++j) w[j] = 0;
    if (count % 32 && full < wn) {
        const std::uint64_t i = i0 + full;
        const digit lo = i < un ? u[i] : 0, hi = i + 1 < un ? u[i + 1] : 0;
        const digit d = sh ? (lo >> sh) | (hi << (32 - sh)) : lo;
        w[full] = d & ((digit{1} << (count % 32)) - 1);
    }
}

// w (wn digits) = v·2^s, v of vn digits; wn must hold the result.
void shiftedCopy(digit* w, std::uint64_t wn, const digit* v, std::uint64_t vn, std::uint64_t s) {
    mpClear(w, wn);
    const std::uint64_t off = s / 32;
    const unsigned sh = static_cast<unsigned>(s % 32);
    for (std::uint64_t j = 0; j < vn; ++j) {
        w[off + j] |= v[j] << sh;
        if (sh && off + j + 1 < wn) w[off + j + 1] = v[j] >> (32 - sh);
    }
}

// w (wn digits) += v (vn <= wn digits); returns the carry out of w.
digit addInto(digit* w, std::uint64_t wn, const digit* v, std::uint64_t vn) {
    digit c = mpAdd(w, w, v, vn);
    for (std::uint64_t i = vn; i < wn && c; ++i) c = ++w[i] == 0;
    return c;
}

// w (wn digits) −= v (vn <= wn digits), w >= v.
void subInto(digit* w, std::uint64_t wn, const digit* v, std::uint64_t vn) {
    digit b = mpSub(w, w, v, vn);
    for (std::uint64_t i = vn; i < wn && b; ++i) b = w[i]-- == 0;
}

// Compares values of any lengths: 1, 0, −1.
int cmpValues(const digit* a, std::uint64_t an, const digit* b, std::uint64_t bn) {
    an = sig(a, an);
    bn = sig(b, bn);
    if (an != bn) return an < bn ? -1 : 1;
    return mpCmp(a, b, an);
}

std::uint64_t rootBits(std::uint64_t b, unsigned k) {
    return (b - 1) / k + 1;
}

// Digits that hold ⌊u^(1/k)⌋ for u of b >= 1 bits.
std::uint64_t rootDigits(std::uint64_t b, unsigned k) {
    return digitsFor(rootBits(b, k));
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

// ---- Cube root ---------------------------------------------------------------

// r (rn digits) = ⌊u^(1/k)⌋ and m (mn digits) = u − r^k for u of un
// digits, u >= 1, rn >= rootDigits(b, k), mn >= un. The plan (see above):
// 1. Up to 64 bits: the double-precision root, made exact.
// 2. R, s, and the top t = ⌊u / 2^(k·s)⌋: its root r' and remainder m'.
// 3. N = m'·2^s + L1 and D = k·r'^(k−1); q, ρ = ⌊N/D⌋, N mod D.
// 4. r = r'·2^s + q.
// 5. A = ρ·2^((k−1)s) + L0 and B = q² (k = 2) or q²·(3·r'·2^s + q).
// 6. A >= B: m = A − B. Otherwise r −= 1 and m = A + (2r + 1 or
//    3r(r + 1) + 1) − B.
void rootRem(digit* r, std::uint64_t rn, digit* m, std::uint64_t mn, const digit* u,
             std::uint64_t un, unsigned k) {
    const std::uint64_t b = mpBitLen(u, un);
    mpClear(r, rn);
    mpClear(m, mn);
    // 1.
    if (b <= 64) {
        const std::uint64_t v = u[0] | (un > 1 ? std::uint64_t{u[1]} << 32 : 0);
        const std::uint64_t x = k == 2 ? sqrt64(v) : cbrt64(v);
        const std::uint64_t rem = v - (k == 2 ? x * x : x * x * x);
        r[0] = static_cast<digit>(x);
        if (rn > 1) r[1] = static_cast<digit>(x >> 32);
        m[0] = static_cast<digit>(rem);
        if (mn > 1) m[1] = static_cast<digit>(rem >> 32);
        return;
    }
    // 2.
    const std::uint64_t bigR = rootBits(b, k);
    const std::uint64_t s = k == 2 ? bigR / 2 : (bigR - 2) / 2;
    const std::uint64_t js = (k - 1) * s;
    const std::uint64_t tn = digitsFor(b - k * s), rpn = rootDigits(b - k * s, k);
    mpScratch t(tn), rp(rpn), mp(tn);
    bitsOf(t, tn, u, un, k * s, b - k * s);
    rootRem(rp, rpn, mp, tn, t, tn, k);
    const std::uint64_t rps = sig(rp, rpn), mps = sig(mp, tn);

    // 3. N < 2^(32·mps + s + 1); D = 2r' or 3r'².
    const std::uint64_t sn = digitsFor(s), nn = mps + sn + 1;
    mpScratch nv(nn), low(sn);
    shiftedCopy(nv, nn, mp, mps, s);
    bitsOf(low, sn, u, un, js, s);
    mpOr(nv, nv, low, sn);
    const std::uint64_t dcap = k == 2 ? rps + 1 : 2 * rps + 1;
    mpScratch dv(dcap);
    if (k == 2) {
        dv.p[rps] = mpShl(dv, rp, 1, rps);
    } else {
        mpSqr(dv, rp, rps);
        dv.p[2 * rps] = mpMulSmall(dv, dv, 3, 2 * rps);
    }
    mpScratch q(nn), rho(nn);
    mpDivMod(q, rho, nv, nn, dv, dcap);
    const std::uint64_t qs = sig(q, nn), rhos = sig(rho, nn);

    // 4. x1 <= r + 1 <= 2^R: one digit more than the root until step 6.
    mpScratch x(rn + 1);
    shiftedCopy(x, rn + 1, rp, rps, s);
    addInto(x, rn + 1, q, qs);

    // 5.
    mpScratch q2(2 * qs);
    mpSqr(q2, q, qs);
    const std::uint64_t q2s = sig(q2, 2 * qs);
    std::uint64_t bn = q2s;
    digit* bp = q2;
    mpScratch bbuf(k == 2 ? 1 : q2s + rps + sn + 2);
    if (k == 3 && q2s != 0) {
        // E = 3·r'·2^s + q, then B = q²·E.
        const std::uint64_t en = rps + sn + 2;
        mpScratch e3(rps + 1), e(en);
        e3.p[rps] = mpMulSmall(e3, rp, 3, rps);
        shiftedCopy(e, en, e3, rps + 1, s);
        addInto(e, en, q, qs);
        const std::uint64_t es = sig(e, en);
        mpMulUnbalanced(bbuf, e, es, q2, q2s);
        bp = bbuf;
        bn = sig(bbuf, es + q2s);
    }
    // A, with room for A + the step back's term: that sum is m + B.
    std::uint64_t acap = rhos + digitsFor(js) + 1;
    if (acap < mn + 2) acap = mn + 2;
    if (acap < bn + 2) acap = bn + 2;
    mpScratch a(acap);
    shiftedCopy(a, acap, rho, rhos, js);
    {
        mpScratch l0(digitsFor(js));
        bitsOf(l0, l0.n, u, un, 0, js);
        addInto(a, acap, l0, l0.n);
    }

    // 6.
    if (cmpValues(a, acap, bp, bn) < 0) {
        const digit one = 1;
        subInto(x, rn + 1, &one, 1);
        const std::uint64_t xs = sig(x, rn + 1);
        if (k == 2) {
            mpScratch c(xs + 1);
            c.p[xs] = mpShl(c, x, 1, xs);
            addInto(c, xs + 1, &one, 1);
            addInto(a, acap, c, xs + 1);
        } else {
            // 3r(r + 1) + 1 = 3(r² + r) + 1.
            mpScratch c(2 * xs + 2);
            mpSqr(c, x, xs);
            addInto(c, 2 * xs + 2, x, xs);
            c.p[2 * xs + 1] += mpMulSmall(c, c, 3, 2 * xs + 1);
            addInto(c, 2 * xs + 2, &one, 1);
            const std::uint64_t cs = sig(c, 2 * xs + 2);
            addInto(a, acap, c, cs);
        }
    }
    subInto(a, acap, bp, bn);
    mpCopy(r, x, rn);
    mpCopy(m, a, mn);
}

// w = ⌊u^(1/k)⌋, all n digits; w may be u.
void floorRoot(digit* w, const digit* u, std::uint64_t n, unsigned k) {
    const std::uint64_t un = sig(u, n);
    if (un == 0) {
        mpClear(w, n);
        return;
    }
    const std::uint64_t rn = rootDigits(mpBitLen(u, un), k);
    mpScratch r(rn), m(un);
    rootRem(r, rn, m, un, u, un, k);
    mpClear(w, n);
    mpCopy(w, r, rn);
}

}  // namespace

// w = ⌊√u⌋, all n digits; w may be u. u is shifted left by 2t bits into
// 2m digits whose top digit is at least β/4, with one digit more than the
// root needs, so that √ of the shifted value carries t >= 32 guard bits
// below ⌊√u⌋ = ⌊√(u·4^t)⌋ >> t. The top level then stops at its estimate
// s̃ ∈ {S, S + 1} whenever the low digit of s̃ is non-zero: S and S + 1 agree
// above it. w is written after u's last read.
void mpFloorSqrt(digit* w, const digit* u, std::uint64_t n) {
    const std::uint64_t un = sig(u, n);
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

// w = ⌊∛u⌋, all n digits; w may be u. As mpFloorSqrt, with the cube root's
// recursion.
void mpFloorCbrt(digit* w, const digit* u, std::uint64_t n) {
    floorRoot(w, u, n, 3);
}

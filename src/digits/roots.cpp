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
// The cube root's top level needs its quotient only to within one, so it
// divides by the top l + 3 digits of 3r'² alone (half the divisor). The
// square root's top level, from kApproxDigits to kApproxMaxDigits quotient
// digits, takes its quotient to within a few units (quotientApprox: exact
// top digits, the rest from the divisor's top digits, level by level, about
// half the work) and stops when the low digit leaves room for that error
// either way.
//
// The small cases are the hardware's: a double-precision root corrected by
// one Newton step on the exact error in 128-bit (192-bit) integers gives the
// one-limb square and cube roots, and one step of the recursion in registers
// the two-limb square root; on limbs the square root splits every level on
// whole limbs so that they end there. While the divisor is short (see
// kShortDivDigits), each level divides by Algorithm D of its own on limbs
// with the 3/2 reciprocal, the remainder left in place, instead of through
// mpDivMod's normalising copies. One scratch block, on the stack for small
// roots, holds every level's arrays.
#include <cmath>

#include "digits/digits.h"
#include "digits/kernels.h"
#include "digits/mulinternal.h"
#include "digits/tuning.h"

namespace {

// Measured on this machine over square roots whose top level divides by a
// divisor of the size (medians of seven rounds, mpDivMod against the roots'
// own division on 64-bit limbs): mpDivMod, with its normalising copies, is
// 1.32 times as slow at 16 digits, 1.20 at 32, 1.11 at 48, 1.03 at 64 and
// level at 96; from 128 on its recursion wins (0.98, 0.87 at 192). The
// 32-bit digit kernel (limbBits 32) keeps the same threshold.
// Repeat with `build/bench/zolt_calibrate --filter root.shortDivDigits`.
constexpr std::uint64_t kShortDivDigits = 96;
// Measured on this machine over square roots whose top quotient has the
// size (the approximate quotient by three-quarter splits against the exact
// one, medians of 41 rounds, the exact division stopping at the threshold):
// 1.12 to 1.20 times as slow at 18 to 40 digits when split down to 8, so
// the splits stop there; with 40, level at 40 digits (1.01), then ahead:
// 0.93 at 66, 0.87 at 104, 0.82 at 260, 0.93 at 2600 (calibrate: 1.11 at
// 24, 0.98 at 32 to 48, 0.94 at 64).
// Repeat with `build/bench/zolt_calibrate --filter root.approxDigits`.
constexpr std::uint64_t kApproxDigits = rootTuning{}.approxDigits;
// Measured the same way for long roots, one thread (the approximate
// quotient's time over the exact one's): 0.95 at 5190 quotient digits (10^5
// decimal digits of operand), 0.89 at 10400, 0.94 at 20800, then behind,
// 1.13 at 31100 and 1.08 at 52000, where the exact division takes one
// Newton reciprocal and the splits one each.
// Repeat with `build/bench/zolt_calibrate --filter root.approxMaxDigits`.
constexpr std::uint64_t kApproxMaxDigits = rootTuning{}.approxMaxDigits;
constexpr rootTuning kDefaultTuning{kShortDivDigits, 64, kApproxDigits, kApproxMaxDigits};

rootTuning tuning = kDefaultTuning;

// Whether the levels run on 64-bit limbs.
bool useLimbs() {
#ifdef ZOLT_LIMB64
    return tuning.limbBits == 64;
#else
    return false;
#endif
}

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

// x² > (hi, lo).
bool squareAbove(std::uint64_t x, std::uint64_t hi, std::uint64_t lo) {
    const mpWide sq = mpMulWide(x, x);
    return sq.hi > hi || (sq.hi == hi && sq.lo > lo);
}

// s = ⌊√a⌋ and r = a − s² (65 bits: the returned top bit, then r) for
// a = hi·2^64 + lo, hi >= 2^62. The double root is within about 2^11 of √a;
// one Newton step on the exact error e = a − x² (|e| < 2^77, its quotient by
// 2x in floating point) leaves it within one, and 128-bit comparisons
// settle the last unit.
unsigned sqrtRem128(std::uint64_t& s, std::uint64_t& r, std::uint64_t hi, std::uint64_t lo) {
    constexpr std::uint64_t kMax = ~std::uint64_t{0};
    constexpr double kTwo64 = 18446744073709551616.0;
    const double y = std::sqrt(static_cast<double>(hi) * kTwo64 + static_cast<double>(lo));
    std::uint64_t x = y >= kTwo64 ? kMax : static_cast<std::uint64_t>(y);
    const mpWide sq = mpMulWide(x, x);
    std::uint64_t elo = lo - sq.lo, ehi = hi - sq.hi - (lo < sq.lo);
    const bool neg = ehi >> 63;
    if (neg) {
        elo = 0 - elo;
        ehi = 0 - ehi - (elo != 0);
    }
    const double e = static_cast<double>(ehi) * kTwo64 + static_cast<double>(elo);
    const auto d = static_cast<std::uint64_t>(e / (2.0 * static_cast<double>(x)));
    if (neg)
        x -= d + 1;
    else
        x = d > kMax - x ? kMax : x + d;
    while (squareAbove(x, hi, lo)) --x;
    while (x < kMax && !squareAbove(x + 1, hi, lo)) ++x;
    const mpWide fin = mpMulWide(x, x);
    s = x;
    r = lo - fin.lo;
    return static_cast<unsigned>(hi - fin.hi - (lo < fin.lo));
}

// Knuth's Algorithm D (TAOCP vol. 2, §4.3.1) on 32-bit digits with the
// hardware's 64-bit division, for the short divisors of the lower levels,
// where mpDivMod's normalising copies cost more than the division: q
// (un − vn + 1 digits) = ⌊u/v⌋ and u[0..vn) = u mod v, the digits above
// zeroed. u has un + 1 digits, u[un] = 0; v (vn >= 2 digits) has its top
// bit set.
void divShort(digit* q, digit* u, std::uint64_t un, const digit* v, std::uint64_t vn) {
    const ddigit v1 = v[vn - 1], v2 = v[vn - 2];
    for (std::uint64_t j = un - vn + 1; j-- > 0;) {
        digit* w = u + j;
        const ddigit top = ddigit{w[vn]} << 32 | w[vn - 1];
        ddigit qh = top / v1, rh = top % v1;
        while (qh >> 32 || qh * v2 > (rh << 32 | w[vn - 2])) {
            --qh;
            rh += v1;
            if (rh >> 32) break;
        }
        ddigit carry = 0;
        digit borrow = 0;
        for (std::uint64_t i = 0; i < vn; ++i) {
            const ddigit p = qh * v[i] + carry;
            carry = p >> 32;
            const digit lo = static_cast<digit>(p), wi = w[i];
            const digit d = wi - lo;
            w[i] = d - borrow;
            borrow = (wi < lo) | (d < borrow);
        }
        const ddigit sub = carry + borrow;
        const bool negative = w[vn] < sub;
        w[vn] = static_cast<digit>(w[vn] - sub);
        if (negative) {
            --qh;
            w[vn] += mpAdd(w, w, v, vn);
        }
        q[j] = static_cast<digit>(qh);
    }
}

#ifdef ZOLT_LIMB64

// ⌊(u2·β² + u1·β + u0)/d⌋ for (u2, u1) below d = d1·β + d0, with r = the
// remainder, by d's 3/2 reciprocal v (Möller–Granlund, Algorithm 5).
inline mpLimb div3by2(mpDlimb& r, mpLimb u2, mpLimb u1, mpLimb u0, mpDlimb d, mpLimb v) {
    const auto d1 = static_cast<mpLimb>(d >> 64), d0 = static_cast<mpLimb>(d);
    const mpDlimb q = mpDlimb{v} * u2 + (mpDlimb{u2} << 64 | u1);
    auto q1 = static_cast<mpLimb>(q >> 64);
    const auto q0 = static_cast<mpLimb>(q);
    const mpLimb r1 = u1 - q1 * d1;
    mpDlimb rr = (mpDlimb{r1} << 64 | u0) - mpDlimb{d0} * q1 - d;
    ++q1;
    if (static_cast<mpLimb>(rr >> 64) >= q0) {
        --q1;
        rr += d;
    }
    if (rr >= d) [[unlikely]] {
        ++q1;
        rr -= d;
    }
    r = rr;
    return q1;
}

// divShort on 64-bit limbs: q (un − vn + 1 limbs) = ⌊u/v⌋ and u[0..vn) =
// u mod v, the limbs above zeroed, for u of un + 1 limbs with a zero top and
// v of vn >= 2 limbs with its top bit set; all as digit arrays of twice the
// length. Each quotient limb comes from the window's top three limbs by the
// 3/2 division, exact but for a rare one too many, which the sign of the
// product's subtraction (the kernel set's row of long division) from the
// limbs below reveals. The window's top limb stays in a register. inv is
// the 3/2 reciprocal of v's top two limbs (mpReciprocal3by2).
void divShortLimbs(digit* q, digit* u, std::uint64_t un, const digit* v, std::uint64_t vn,
                   mpLimb inv) {
    const mpLimb d1 = mpLoadLimb(v + 2 * (vn - 1)), d0 = mpLoadLimb(v + 2 * (vn - 2));
    const mpDlimb d = mpDlimb{d1} << 64 | d0;
    const auto subMul = mpKernels->subMulLimbs;
    mpLimb top = mpLoadLimb(u + 2 * un);
    for (std::uint64_t j = un - vn + 1; j-- > 0;) {
        digit* w = u + 2 * j;  // the window w[0..vn), its top limb in `top`
        const mpLimb next = mpLoadLimb(w + 2 * (vn - 1));
        mpLimb qj;
        if (top == d1 && next == d0) [[unlikely]] {
            // The 3/2 division does not take a window whose top limbs are
            // d's: its quotient limb is then β − 1 exactly, and the borrow
            // out of the product clears the top.
            qj = ~mpLimb{0};
            subMul(w, v, vn, qj);
            top = mpLoadLimb(w + 2 * (vn - 1));
        } else {
            mpDlimb r;
            qj = div3by2(r, top, next, mpLoadLimb(w + 2 * (vn - 2)), d, inv);
            const mpLimb k = subMul(w, v, vn - 2, qj);
            const bool under = r < k;
            r -= k;
            if (under) [[unlikely]] {  // one too many: add v back
                --qj;
                r += d + mpAddInto(w, 2 * (vn - 2), v, 2 * (vn - 2));
            }
            mpStoreLimb(w + 2 * (vn - 2), static_cast<mpLimb>(r));
            top = static_cast<mpLimb>(r >> 64);
        }
        mpStoreLimb(q + 2 * j, qj);
    }
    mpStoreLimb(u + 2 * (vn - 1), top);
    mpClear(u + 2 * vn, 2 * (un + 1 - vn));
}

// The 3/2 reciprocal of the top two limbs of v (vn >= 2 limbs).
mpLimb topReciprocal(const digit* v, std::uint64_t vn) {
    return mpReciprocal3by2(mpLoadLimb(v + 2 * (vn - 1)), mpLoadLimb(v + 2 * (vn - 2)));
}

// divShortLimbs with the divisor's reciprocal computed here.
void divShortLimbs(digit* q, digit* u, std::uint64_t un, const digit* v, std::uint64_t vn) {
    divShortLimbs(q, u, un, v, vn, topReciprocal(v, vn));
}
#endif

// Scratch digits of divideShort for un and vn digits.
std::uint64_t shortScratch(std::uint64_t un, std::uint64_t vn) {
    return (vn + 1) + (un + 5);
}

// q (un − vn + 4 digits, zeros above the quotient) = ⌊u/v⌋ and r (vn + 1
// digits) = u mod v, for v of vn >= 2 digits with a non-zero top digit and
// un >= vn, ws of shortScratch(un, vn) digits: divShort (or divShortLimbs)
// on copies normalised by the shift that sets v's top bit. On limbs an odd
// vn gets one zero digit below divisor and dividend alike (both times β,
// the quotient unchanged), and the dividend is padded to whole limbs.
void divideShort(digit* q, digit* r, const digit* u, std::uint64_t un, const digit* v,
                 std::uint64_t vn, digit* ws) {
    const unsigned sh = static_cast<unsigned>(mpLeadingZeros(v[vn - 1]));
#ifdef ZOLT_LIMB64
    const bool limbs = useLimbs() && vn >= 3;
#else
    const bool limbs = false;
#endif
    const std::uint64_t pad = limbs && vn % 2;
    digit* vs = ws;
    digit* us = vs + vn + 1;
    vs[0] = 0;
    us[0] = 0;
    mpShl(vs + pad, v, sh, vn);
    std::uint64_t ul = un + pad + 1;
    us[ul - 1] = mpShl(us + pad, u, sh, un);
    if (limbs && ul % 2) us[ul++] = 0;
    us[ul] = us[ul + 1] = 0;
    mpClear(q, un - vn + 4);
#ifdef ZOLT_LIMB64
    if (limbs)
        divShortLimbs(q, us, ul / 2, vs, (vn + pad) / 2);
    else
#endif
        divShort(q, us, ul, vs, vn);
    mpShr(r, us + pad, sh, vn);
    r[vn] = 0;
}

#ifdef ZOLT_LIMB64
// s (4 digits) = ⌊√a⌋ and r (4 digits, the returned top bit above) = a − s²
// for a of 8 digits whose top limb is at least 2^62: one step of
// Zimmermann's recursion (see sqrtRem) in registers, over sqrtRem128.
digit sqrtRem256(digit* s, digit* r, const digit* a) {
    const mpLimb a0 = mpLoadLimb(a), a1 = mpLoadLimb(a + 2);
    mpLimb s1, r1;
    const mpLimb r1top = sqrtRem128(s1, r1, mpLoadLimb(a + 6), mpLoadLimb(a + 4));
    // q, rho = ⌊(R1·2^64 + a1)/2 / s1⌋ and the remainder, R1 = r1top·2^64 + r1 <= 2s1.
    const mpLimb hi = r1top << 63 | r1 >> 1, lo = r1 << 63 | a1 >> 1, low = a1 & 1;
    mpLimb q;
    mpDlimb rho;
    if (hi >= s1) {  // the quotient 2^64: the root's low limb is 2^64 − 1
        q = ~mpLimb{0};
        rho = mpDlimb{lo} + s1;
    } else {
        const mpDlimb n = mpDlimb{hi} << 64 | lo;
        q = static_cast<mpLimb>(n / s1);
        rho = n - mpDlimb{q} * s1;
    }
    // R = (2·rho + low)·2^64 + a0 − q², three limbs in two's complement.
    const mpDlimb u = 2 * rho + low, q2 = mpDlimb{q} * q;
    const auto q2lo = static_cast<mpLimb>(q2), q2hi = static_cast<mpLimb>(q2 >> 64);
    mpLimb t0 = a0 - q2lo, b = a0 < q2lo;
    const auto u0 = static_cast<mpLimb>(u);
    mpLimb t1 = u0 - q2hi - b;
    b = (u0 < q2hi) | (u0 - q2hi < b);
    mpLimb t2 = static_cast<mpLimb>(u >> 64) - b;
    if (t2 >> 63) {  // s = s1·2^64 + q is one too large (q >= 1 here)
        --q;
        // R += 2s + 1.
        const mpLimb d0 = q << 1 | 1, d1 = s1 << 1 | q >> 63, d2 = s1 >> 63;
        t0 += d0;
        mpLimb c = t0 < d0;
        const mpLimb e1 = t1 + d1;
        const mpLimb c1 = (e1 < t1) | (e1 + c < c);
        t1 = e1 + c;
        t2 += d2 + c1;
    }
    mpStoreLimb(s, q);
    mpStoreLimb(s + 2, s1);
    mpStoreLimb(r, t0);
    mpStoreLimb(r + 2, t1);
    return static_cast<digit>(t2);
}
#endif

// q, r = ⌊u/v⌋, u mod v for v of vn >= 2 digits with a non-zero top digit
// and un >= vn: divideShort below the threshold (ws of shortScratch(un, vn)
// digits; q of un − vn + 4 digits, r of vn + 1), else mpDivMod (q and r of
// un digits).
void divide(digit* q, digit* r, const digit* u, std::uint64_t un, const digit* v, std::uint64_t vn,
            digit* ws) {
    if (vn < tuning.shortDivDigits)
        divideShort(q, r, u, un, v, vn, ws);
    else
        mpDivMod(q, r, u, un, v, vn);
}

// Scratch digits of one root: on the stack up to 2048 digits (the small
// roots, where an allocation would cost as much as the root), else from
// mpAlloc; wiped at scope end either way. Not zeroed.
using rootScratch = mpStackScratch<2048>;

// ---- The top level's quotient, approximately ------------------------------

// Quotients below this many digits split at three quarters, longer ones in
// halves (see quotientApprox).
constexpr std::uint64_t kQuarterSplitDigits = 1024;

// q (nd − vd + g digits) = ⌊n/v⌋ and n[0..vd) = n mod v, n[vd..nd + g)
// zeroed, for n of nd digits with g zero digits above, v of vd digits with
// its top bit set, ws of 2·nd digits; g = 2 on limbs (nd and vd even,
// vd >= 4), else 1 (vd >= 2). The roots' own division in place (on limbs with inv, the 3/2
// reciprocal of v's top two limbs) below the threshold, and for quotients
// too short for mpDivMod's recursion, where it would run Algorithm D too,
// after copies (measured: 0.97 times the time of the whole root at 10^4
// decimal digits, level at 10^5); else mpDivMod and copies.
void divideInPlace(digit* q, digit* n, std::uint64_t nd, const digit* v, std::uint64_t vd,
                   std::uint64_t g, std::uint64_t inv, digit* ws) {
    if (vd < tuning.shortDivDigits || nd - vd < currentDivTuning().recursiveDigits) {
#ifdef ZOLT_LIMB64
        if (g == 2) {
            divShortLimbs(q, n, nd / 2, v, vd / 2, inv);
            return;
        }
#endif
        divShort(q, n, nd, v, vd);
        return;
    }
    mpDivMod(ws, ws + nd, n, nd, v, vd);
    mpCopy(q, ws, nd - vd + g);
    mpCopy(n, ws + nd, vd);
    mpClear(n + vd, nd + g - vd);
}

// q̃ (nd − vd + g digits) within e of q = ⌊n/v⌋, e returned; the operands
// as divideInPlace's (n is overwritten; every level's divisor has v's top
// limbs, so inv serves them all; each level's dividend is at most nd digits,
// so ws serves them all too: one block, where one per level cost its
// allocation, zeroing and wiping, and at 10^5 decimal digits page faults,
// 15 % of the root). Below approxDigits quotient digits
// the division is exact (e = 0). Above, the top digits q_hi = ⌊q/β^k⌋ (k
// three quarters or half of the quotient) come exactly from the top nd − k
// digits of n, with the remainder R; the low ones from X = R·β^k + n[0..k)
// by v, both cut by c = vd − k − 2 digits to X' = ⌊X/β^c⌋ and v' = ⌊v/β^c⌋
// (k + 2 digits), by the same method. As v' >= β^(k+1)·2^31 and
// ⌊X/v⌋ < β^k, X'/v' is within 2^−30 of X/v: the cut moves the low quotient
// by at most one either way, so e grows by one a level. Each level leaves
// out the products of its quotient digits with the divisor's low digits,
// which hardly reach the quotient: in all, about half the exact quotient's
// work, as in the schoolbook division that skips the triangle below the
// quotient's last digit.
std::uint64_t quotientApprox(digit* q, digit* n, std::uint64_t nd, const digit* v, std::uint64_t vd,
                             std::uint64_t g, std::uint64_t inv, digit* ws) {
    // Three quarters while the exact steps are quadratic (schoolbook), where
    // the levels' sum is 4/7 of the exact quotient's work against 2/3 for
    // halves; halves once mpDivMod's recursion and the fast products take
    // the exact steps over (measured: three quarters 0.97 to 0.98 times the
    // halves' time for quotients of 200 to 520 digits, 1.01 to 1.03 from
    // 1500 on).
    const std::uint64_t qd = nd - vd;
    const std::uint64_t k = g * ((qd < kQuarterSplitDigits ? 3 * qd / 4 : qd / 2) / g);
    if (qd < tuning.approxDigits || k < 2 * g || vd < k + 2) {
        divideInPlace(q, n, nd, v, vd, g, inv, ws);
        return 0;
    }
    const std::uint64_t c = vd - k - 2;
    divideInPlace(q + k, n + k, nd - k, v, vd, g, inv, ws);
    // The low quotient (k + g digits) goes to q[0..k + g), over q_hi's low
    // g digits, which are kept aside and added back. X' is n[c..k + vd),
    // with the zero digits above it.
    digit kept[2], top[2];
    mpCopy(kept, q + k, g);
    const std::uint64_t e = quotientApprox(q, n + c, k + vd - c, v + c, k + 2, g, inv, ws);
    mpCopy(top, q + k, g);
    mpCopy(q + k, kept, g);
    mpAddInto(q + k, qd - k + g, top, g);
    return e + (c > 0);
}

// ---- Square root: the recursion on whole digits ---------------------------

// The low part's length for a root of m >= 3 digits: half, and on limbs
// (m even) a whole number of limbs, so that every level below splits on
// limbs too.
std::uint64_t sqrtLow(std::uint64_t m) {
    return useLimbs() && m % 2 == 0 ? 2 * (m / 4) : m / 2;
}

// Scratch digits of sqrtRem for a root of m digits: the top half's
// remainder, then this level's dividend (later the remainder), quotient,
// division remainder and q² (at the top level first the approximate
// quotient's scratch, 2m digits), or the deeper levels' own.
std::uint64_t sqrtScratch(std::uint64_t m) {
    if (m <= 2 || (m == 4 && useLimbs())) return 0;
    const std::uint64_t l = sqrtLow(m), h = m - l;
    const std::uint64_t tail = m + 2 * l > 2 * m ? m + 2 * l : 2 * m;
    const std::uint64_t here = (m + 2) + m + tail, below = sqrtScratch(h);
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
    if (m == 2) {
        std::uint64_t x, rem;
        const unsigned top =
            sqrtRem128(x, rem, a[2] | std::uint64_t{a[3]} << 32, a[0] | std::uint64_t{a[1]} << 32);
        s[0] = static_cast<digit>(x);
        s[1] = static_cast<digit>(x >> 32);
        r[0] = static_cast<digit>(rem);
        r[1] = static_cast<digit>(rem >> 32);
        return top;
    }
#ifdef ZOLT_LIMB64
    if (m == 4 && useLimbs()) return sqrtRem256(s, r, a);
#endif
    mpCheckInterrupt();  // a level of the recursion
    const std::uint64_t l = sqrtLow(m), h = m - l;
    // 1.
    digit* rp = ws;
    digit* sp = s + l;
    const digit c = sqrtRem(sp, rp, a + 2 * l, h, ws + h, false);
    // 2. The dividend in nv (m + 1 digits and a zero), halved.
    digit* nv = ws + h;
    digit* q = nv + m + 2;
    digit* rho = q + m;
    digit* q2 = rho + m;
    const digit low = a[l] & 1;
    auto loadDividend = [&] {
        mpCopy(nv, a + l, l);
        mpCopy(nv + l, rp, h);
        nv[m] = c;
        nv[m + 1] = 0;
        mpShr(nv, nv, 1, m + 1);
    };
    loadDividend();
    if (rootOnly && l >= tuning.approxDigits && l < tuning.approxMaxDigits) {
        // The top level: the quotient to within e, q̃ (l + g digits) in q.
        // Then s̃ ∈ [S − e, S + 1 + e] for the root S (s = s'·β^l + q is S or
        // S + 1, q = β^l included), and when q̃ < β^l and its low digit lies
        // in [e + 1, β − 2 − e], all of these agree above that digit.
        const std::uint64_t g = useLimbs() && m % 2 == 0 ? 2 : 1;
        std::uint64_t inv = 0;
#ifdef ZOLT_LIMB64
        if (g == 2) inv = topReciprocal(sp, h / 2);
#endif
        const std::uint64_t e = quotientApprox(q, nv, m, sp, h, g, inv, rho);  // 2m digits
        if (q[l] == 0 && q[l + g - 1] == 0 && q[0] > e && q[0] <= 0xFFFFFFFEu - e) {
            mpCopy(s, q, l);
            return 0;
        }
        loadDividend();
    }
    digit* rem = rho;  // the division's remainder, h digits
    if (h < tuning.shortDivDigits) {
#ifdef ZOLT_LIMB64
        if (useLimbs() && m % 2 == 0 && h >= 4) {
            divShortLimbs(q, nv, m / 2, sp, h / 2);
        } else
#endif
            divShort(q, nv, m, sp, h);
        rem = nv;
    } else {
        mpDivMod(q, rho, nv, m, sp, h);
    }
    digit uTop = 0;  // u's bits above 32h, beside u = 2·rem + low
    if (q[l] != 0) {
        for (std::uint64_t i = 0; i < l; ++i) q[i] = 0xFFFFFFFFu;
        uTop = mpAdd(rem, rem, sp, h);
    }
    mpCopy(s, q, l);
    if (rootOnly && q[0] != 0) return 0;
    // 3. R = u·β^l + a0 − q² in r and its top digit, two's complement.
    mpCopy(r, a, l);
    const digit out = mpShl(r + l, rem, 1, h);
    r[l] |= low;
    digit top = uTop << 1 | out;
    mpSqr(q2, q, l);
    top -= mpSubFrom(r, m, q2, 2 * l);
    if (top >> 31) {
        const digit one = 1;
        mpSubFrom(s, m, &one, 1);
        top += mpAddInto(r, m, s, m);
        top += mpAddInto(r, m, s, m);
        top += mpAddInto(r, m, &one, 1);
    }
    return top;
}

// ---- Cube root: the recursion on whole digits -----------------------------

// x³ as three limbs, c[0] lowest.
void cube64(std::uint64_t* c, std::uint64_t x) {
    const mpWide sq = mpMulWide(x, x), lo = mpMulWide(sq.lo, x), hi = mpMulWide(sq.hi, x, lo.hi);
    c[0] = lo.lo;
    c[1] = hi.lo;
    c[2] = hi.hi;
}

// x³ > a, both three limbs.
bool cubeAbove(std::uint64_t x, const std::uint64_t* a) {
    std::uint64_t c[3];
    cube64(c, x);
    for (int i = 2; i >= 0; --i)
        if (c[i] != a[i]) return c[i] > a[i];
    return false;
}

// s (2 digits) = ⌊∛a⌋ and r (5 digits) = a − s³ for a of 6 digits whose
// top digit is at least β/8: the double root (within about 2^12), one Newton
// step on the exact error a − x³ (three limbs, its quotient by 3x² in
// floating point), and exact comparisons of three-limb cubes for the last
// unit.
void cbrtRem192(digit* s, digit* r, const digit* a) {
    constexpr std::uint64_t kMax = ~std::uint64_t{0};
    constexpr double kTwo64 = 18446744073709551616.0;
    std::uint64_t v[3];
    for (int i = 0; i < 3; ++i) v[i] = a[2 * i] | std::uint64_t{a[2 * i + 1]} << 32;
    const double y =
        std::cbrt((static_cast<double>(v[2]) * kTwo64 + static_cast<double>(v[1])) * kTwo64);
    std::uint64_t x = y >= kTwo64 ? kMax : static_cast<std::uint64_t>(y);
    std::uint64_t c[3], e[3];
    cube64(c, x);
    std::uint64_t borrow = 0;
    for (int i = 0; i < 3; ++i) {
        const std::uint64_t d = v[i] - c[i];
        e[i] = d - borrow;
        borrow = (v[i] < c[i]) | (d < borrow);
    }
    const bool neg = borrow != 0;
    if (neg) {
        std::uint64_t carry = 1;
        for (auto& w : e) {
            w = ~w + carry;
            carry = carry && w == 0;
        }
    }
    const double err = (static_cast<double>(e[2]) * kTwo64 + static_cast<double>(e[1])) * kTwo64 +
                       static_cast<double>(e[0]);
    const double xd = static_cast<double>(x);
    const auto d = static_cast<std::uint64_t>(err / (3.0 * xd * xd));
    if (neg)
        x = d + 1 > x ? 0 : x - d - 1;
    else
        x = d > kMax - x ? kMax : x + d;
    while (cubeAbove(x, v)) --x;
    while (x < kMax && !cubeAbove(x + 1, v)) ++x;
    cube64(c, x);
    borrow = 0;
    for (int i = 0; i < 3; ++i) {
        const std::uint64_t dd = v[i] - c[i];
        e[i] = dd - borrow;
        borrow = (v[i] < c[i]) | (dd < borrow);
    }
    s[0] = static_cast<digit>(x);
    s[1] = static_cast<digit>(x >> 32);
    for (int i = 0; i < 5; ++i) r[i] = static_cast<digit>(e[i / 2] >> (32 * (i % 2)));
}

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

// Digits of cbrtRem's divisor and dividend, later its product B (see
// there), for the halves l and h.
std::uint64_t cbrtHead(std::uint64_t l, std::uint64_t h) {
    const std::uint64_t dn = (2 * h + 1) + (2 * h + 1 + l), bn = 2 * l + (l + h) + 4;
    return dn > bn ? dn : bn;
}

// Scratch digits of cbrtRem for a root of m digits: the top half's root and
// remainder, then this level's arrays (see cbrtRem), or the deeper levels'.
std::uint64_t cbrtScratch(std::uint64_t m) {
    if (m <= 1 || (m == 2 && useLimbs())) return 0;
    const std::uint64_t l = cbrtLow(m), h = m - l, nn = 2 * h + 1 + l;
    const std::uint64_t tail = shortScratch(nn, 2 * h + 1), rc = 2 * (2 * m + 2);
    const std::uint64_t here =
        cbrtHead(l, h) + 2 * nn + 4 + (2 * l + 2) + (m + 2) + (tail > rc ? tail : rc);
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
    if (m == 2 && useLimbs()) {
        cbrtRem192(s, r, a);
        return;
    }
    mpCheckInterrupt();  // a level of the recursion
    const std::uint64_t l = cbrtLow(m), h = m - l, nn = 2 * h + 1 + l;
    digit* mp = ws;             // m', 2h + 1 digits
    digit* x = mp + 2 * h + 1;  // m + 1 digits; r' lands in x[l..]
    digit* rest = x + m + 1;
    // 1.
    mpClear(x, l);
    x[m] = 0;
    cbrtRem(x + l, mp, a + 3 * l, h, rest, false);
    // 2.
    digit* d = rest;                // 2h + 1 digits
    digit* nv = d + 2 * h + 1;      // nn digits
    digit* q = d + cbrtHead(l, h);  // nn + 4 digits
    digit* rho = q + nn + 4;        // nn digits
    digit* q2 = rho + nn;           // 2l + 2 digits
    digit* e = q2 + 2 * l + 2;      // m + 2 digits
    digit* dws = e + m + 2;         // the division's scratch, then:
    digit* rr = dws;                // 2m + 2 digits
    digit* c = rr + 2 * m + 2;      // 2m + 2 digits
    digit* bb = d;                  // 2l + m + 4 digits, once d and nv are spent
    mpSqr(d, x + l, h);
    d[2 * h] = mpMulSmall(d, d, 3, 2 * h);
    mpCopy(nv, a + 2 * l, l);
    mpCopy(nv + l, mp, 2 * h + 1);
    const std::uint64_t dl = d[2 * h] != 0 ? 2 * h + 1 : 2 * h;
    if (rootOnly && m >= 3 && dl > l + 3) {
        // The top level needs the quotient only to within one: from the
        // divisor's top t = l + 3 digits (at least β^(l+2)/8, eight times the
        // quotient) and the dividend cut alike, q̃ ∈ {q, q + 1}, so x̃ ∈
        // {root, ..., root + 2}, which agree above the low digit when it is
        // at least 2. Otherwise the exact division below decides.
        const std::uint64_t t = l + 3, k = dl - t;
        divide(q, rho, nv + k, nn - k, d + k, t, dws);
        if (q[0] >= 2) {
            mpCopy(s, q, l);
            mpCopy(s + l, x + l, h);
            mpAddInto(s + l, h, q + l, 1);
            return;
        }
    }
    divide(q, rho, nv, nn, d, dl, dws);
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
    mpCopy(rr, a, 2 * l);
    mpCopy(rr + 2 * l, rho, 2 * h + 1);  // 2l + 2h + 1 = 2m + 1
    rr[2 * m + 1] = 0;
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

// a (an digits) = u (un digits)·2^shift, which fits.
void loadShifted(digit* a, std::uint64_t an, const digit* u, std::uint64_t un,
                 std::uint64_t shift) {
    const std::uint64_t k = shift / 32;
    mpClear(a, k);
    const digit top = mpShl(a + k, u, shift % 32, un);
    if (k + un < an) {
        a[k + un] = top;
        mpClear(a + k + un + 1, an - k - un - 1);
    }
}

// w (n digits) = ⌊s/2^shift⌋, which has at most rn digits; s (sn digits) is
// overwritten.
void storeShifted(digit* w, std::uint64_t n, digit* s, std::uint64_t sn, std::uint64_t shift,
                  std::uint64_t rn) {
    const std::uint64_t k = shift / 32;
    mpShr(s + k, s + k, shift % 32, sn - k);
    mpClear(w, n);
    mpCopy(w, s + k, rn < sn - k ? rn : sn - k);
}

}  // namespace

// w = ⌊√u⌋, all n digits; w may be u. u is shifted left by 2t bits into
// 2m digits whose top digit is at least β/4, with one digit more than the
// root needs, so that √ of the shifted value carries t >= 32 guard bits
// below ⌊√u⌋ = ⌊√(u·4^t)⌋ >> t. The top level then stops at its estimate
// s̃ ∈ {S, S + 1} whenever the low digit of s̃ is non-zero (S and S + 1 agree
// above it), or at an approximate s̃ ∈ [S − e, S + 1 + e] whose low digit
// lies in [e + 1, β − 2 − e]. w is written after u's last read.
void mpFloorSqrt(digit* w, const digit* u, std::uint64_t n) {
    const std::uint64_t un = mpSigDigits(u, n);
    if (un <= 2) {
        const std::uint64_t v = un == 0 ? 0 : u[0] | (un > 1 ? std::uint64_t{u[1]} << 32 : 0);
        const std::uint64_t x = sqrt64(v);
        mpClear(w, n);
        if (n) w[0] = static_cast<digit>(x);
        return;
    }
    const std::uint64_t b = mpBitLen(u, un);
    std::uint64_t m = (b + 63) / 64 + 1;
    m += useLimbs() && m % 2;
    std::uint64_t shift = 64 * m - b;
    shift -= shift & 1;
    rootScratch buf(4 * m + sqrtScratch(m));
    digit* a = buf;
    digit* s = a + 2 * m;
    digit* r = s + m;
    loadShifted(a, 2 * m, u, un, shift);
    sqrtRem(s, r, a, m, r + m, true);
    storeShifted(w, n, s, m, shift / 2, (un + 1) / 2);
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
    rootScratch buf(3 * m + m + 2 * m + 1 + cbrtScratch(m));
    digit* a = buf;
    digit* s = a + 3 * m;
    digit* r = s + m;
    loadShifted(a, 3 * m, u, un, shift);
    cbrtRem(s, r, a, m, r + 2 * m + 1, true);
    storeShifted(w, n, s, m, shift / 3, (un + 2) / 3);
}

rootTuning currentRootTuning() {
    return tuning;
}

void setRootTuning(const rootTuning& t) {
    tuning = t;
    tuning.shortDivDigits = tuning.shortDivDigits < 2 ? 2 : tuning.shortDivDigits;
    tuning.approxDigits = tuning.approxDigits < 4 ? 4 : tuning.approxDigits;
#ifndef ZOLT_LIMB64
    tuning.limbBits = 32;
#endif
}

rootTuning defaultRootTuning() {
    return kDefaultTuning;
}

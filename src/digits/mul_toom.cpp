// Toom-3 products and squares (Toom–Cook, Knuth, TAOCP vol. 2, §4.3.3) with
// the evaluation points 0, 1, 2, 1/2 and ∞. With the factors split into three
// parts of k digits, u = u0 + u1·X + u2·X², X = B^k, the product's coefficients
// c0..c4 follow from five products of about k digits instead of nine:
//   W0 = c0 = u0·v0,                  W∞ = c4 = u2·v2,
//   W1 = u(1)·v(1)   = c0 +  c1 +  c2 +  c3 +   c4,
//   W2 = u(2)·v(2)   = c0 + 2c1 + 4c2 + 8c3 + 16c4,
//   Wh = 16·u(½)·v(½) = 16c0 + 8c1 + 4c2 + 2c3 + c4.
// These points keep every evaluation and every step of the interpolation
// non-negative, so plain unsigned digit arithmetic serves throughout:
//   A = W1 - c0 - c4 = c1 + c2 + c3,
//   B = (W2 - c0 - 16c4)/2 = c1 + 2c2 + 4c3,
//   C = (Wh - 16c0 - c4)/2 = 4c1 + 2c2 + c3,
//   c2 = 5A - B - C,  c3 = (B - A - c2)/3,  c1 = A - c2 - c3,
// each partial result being a sum of coefficients with non-negative weights.
#include "digits/assert.h"
#include "digits/digits.h"
#include "digits/kernels.h"
#include "digits/mulinternal.h"

// ---- Additions and subtractions of a shifted array -----------------------
// One pass instead of a copy, a shift and an addition: the x86-64 kernels of
// x86_64/addlsh.S on the limbs (unless the portable kernels are selected),
// the portable loop on digits otherwise and for an odd top digit.

#ifdef ZOLT_ASM_X86_64
extern "C" {
mpLimb zolt_addlsh_n(digit* w, const digit* u, const digit* v, std::uint64_t m, unsigned s);
mpLimb zolt_sublsh_n(digit* w, const digit* u, const digit* v, std::uint64_t m, unsigned s);
}
#endif

namespace {

// The address sanitizer does not see the kernels' accesses: the ends of
// each array are touched here instead.
inline void seen(const digit* p, std::uint64_t n) {
#ifdef ZOLT_KERNEL_BOUNDS
    if (n) {
        const volatile digit* q = p;
        (void)q[0];
        (void)q[n - 1];
    }
#else
    (void)p;
    (void)n;
#endif
}

bool shiftedKernels() {
#ifdef ZOLT_ASM_X86_64
    return mpKernels != &mpKernelSetAt(0);
#else
    return false;
#endif
}

// Digits from `from` on; c is what the lower digits carried into digit
// from: the bits shifted out and the carry, below 2^s + 1.
digit addShiftedDigits(digit* w, const digit* u, const digit* v, std::uint64_t from,
                       std::uint64_t n, unsigned s, ddigit c) {
    for (std::uint64_t i = from; i < n; ++i) {
        c += ddigit{u[i]} + (ddigit{v[i]} << s);  // below 2^32 + 2^63 + 2^32
        w[i] = static_cast<digit>(c);
        c >>= 32;
    }
    return static_cast<digit>(c);
}

digit subShiftedDigits(digit* w, const digit* u, const digit* v, std::uint64_t from,
                       std::uint64_t n, unsigned s, ddigit b) {
    for (std::uint64_t i = from; i < n; ++i) {
        b += ddigit{v[i]} << s;  // what digit i gives up: below 2^63 + 2^32
        const digit x = u[i], lo = static_cast<digit>(b);
        w[i] = x - lo;
        b = (b >> 32) + (x < lo);
    }
    return static_cast<digit>(b);
}

}  // namespace

digit mpAddShifted(digit* w, const digit* u, const digit* v, std::uint64_t n, unsigned s) {
    MP_ASSERT(s >= 1 && s <= 31);
#ifdef ZOLT_ASM_X86_64
    if (n >= 2 && shiftedKernels()) {
        seen(w, n), seen(u, n), seen(v, n);
        const std::uint64_t m = n / 2;
        const mpLimb c = zolt_addlsh_n(w, u, v, m, s);
        return addShiftedDigits(w, u, v, 2 * m, n, s, c);
    }
#endif
    return addShiftedDigits(w, u, v, 0, n, s, 0);
}

digit mpSubShifted(digit* w, const digit* u, const digit* v, std::uint64_t n, unsigned s) {
    MP_ASSERT(s >= 1 && s <= 31);
#ifdef ZOLT_ASM_X86_64
    if (n >= 2 && shiftedKernels()) {
        seen(w, n), seen(u, n), seen(v, n);
        const std::uint64_t m = n / 2;
        const mpLimb b = zolt_sublsh_n(w, u, v, m, s);
        return subShiftedDigits(w, u, v, 2 * m, n, s, b);
    }
#endif
    return subShiftedDigits(w, u, v, 0, n, s, 0);
}

namespace {

std::uint64_t least(std::uint64_t a, std::uint64_t b) {
    return a < b ? a : b;
}

// The inverse of the odd d modulo 2^64 by Newton's iteration x·(2 - d·x),
// each step doubling the correct low bits (d·d = 1 mod 8 to start).
constexpr std::uint64_t inverse64(std::uint64_t d) {
    std::uint64_t x = d;
    for (int i = 0; i < 5; ++i) x *= 2 - d * x;
    return x;
}

// a = a/d in place for a multiple of the odd d (Jebelean's exact division):
// each quotient word is the word less the borrow times d^-1 mod 2^w, so a
// product replaces mpDivSmall's double-digit division. The digit loop, for
// the odd lengths and the builds without 64-bit limbs.
template <digit d>
void divideExactlyDigits(digit* a, std::uint64_t n) {
    constexpr digit inverse = static_cast<digit>(inverse64(d));
    digit borrow = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
        const digit x = a[i], t = x - borrow;
        const digit q = t * inverse;
        a[i] = q;
        borrow = static_cast<digit>((ddigit{q} * d) >> 32) + (x < borrow);
    }
}

// The same for a divisor d of 2^64 - 1 (3, 5, 15; 9 as two steps of 3) on
// 64-bit limbs: with M = (2^64 - 1)/d and a = d·q, a·M = q·2^64 - q, so each
// quotient limb is the previous one less the limbs of a·M and the borrow.
// The products are independent of one another; the chain from limb to
// limb is two subtractions, where Jebelean's has two dependent products.
// Every array of the interpolations has an even length.
template <digit d>
void divideExactly(digit* a, std::uint64_t n) {
#ifdef ZOLT_LIMB64
    if (n % 2 == 0) {
        if constexpr (~mpLimb{0} % d != 0) {
            static_assert(d == 9);
            divideExactly<3>(a, n);
            divideExactly<3>(a, n);
        } else {
            constexpr mpLimb multiplier = ~mpLimb{0} / d;
            mpLimb h = 0;
            for (std::uint64_t i = 0; i < n; i += 2) {
                const mpDlimb p = mpDlimb{mpLoadLimb(a + i)} * multiplier;
                const mpLimb lo = static_cast<mpLimb>(p), hi = static_cast<mpLimb>(p >> 64);
                const mpLimb borrow = h < lo;
                h -= lo;
                mpStoreLimb(a + i, h);
                h = h - hi - borrow;
            }
        }
        return;
    }
#endif
    divideExactlyDigits<d>(a, n);
}

void divideExactly3(digit* a, std::uint64_t n) {
    divideExactly<3>(a, n);
}

// a (an digits) += c·2^s, a -= c·2^s (c of cn <= an digits, 1 <= s <= 31).
void addShiftedInto(digit* a, std::uint64_t an, const digit* c, std::uint64_t cn, unsigned s) {
    const digit carry = mpAddShifted(a, a, c, cn, s);
    if (cn < an) mpAddInto(a + cn, an - cn, &carry, 1);
}

void subShiftedFrom(digit* a, std::uint64_t an, const digit* c, std::uint64_t cn, unsigned s) {
    const digit borrow = mpSubShifted(a, a, c, cn, s);
    if (cn < an) mpSubFrom(a + cn, an - cn, &borrow, 1);
}

// The three evaluations (k + 1 digits each) of a0 + a1·X + a2·X², where a0 and
// a1 have k digits and a2 has n2 <= k: each is below 7·X.
void evaluate(digit* e1, digit* e2, digit* eh, const digit* a, std::uint64_t k, std::uint64_t n2) {
    const digit *a0 = a, *a1 = a + k, *a2 = a + 2 * k;
    // a(1) = a0 + a1 + a2.
    e1[k] = mpAdd(e1, a0, a1, k);
    mpAddInto(e1, k + 1, a2, n2);
    // a(2) = a0 + 2·a1 + 4·a2, by shifted additions.
    e2[k] = mpAddShifted(e2, a0, a1, k, 1);
    addShiftedInto(e2, k + 1, a2, n2, 2);
    // 4·a(½) = 4·a0 + 2·a1 + a2.
    eh[k] = mpShl(eh, a0, 2, k);
    addShiftedInto(eh, k + 1, a1, k, 1);
    mpAddInto(eh, k + 1, a2, n2);
}

// Given c0 in w[0..2k), c4 in w[4k..wn) (c4n digits) and the three products W1,
// W2, Wh of L = 2k + 2 digits (overwritten), adds c1·X + c2·X² + c3·X³ into w.
// T is L digits of scratch.
void interpolate(digit* w, std::uint64_t wn, std::uint64_t k, std::uint64_t c4n, digit* W1,
                 digit* W2, digit* Wh, digit* T) {
    const std::uint64_t L = 2 * k + 2;
    const digit *c0 = w, *c4 = w + 4 * k;
    // A = W1 - c0 - c4.
    mpSubFrom(W1, L, c0, 2 * k);
    mpSubFrom(W1, L, c4, c4n);
    // B = (W2 - c0 - 16·c4)/2.
    mpSubFrom(W2, L, c0, 2 * k);
    subShiftedFrom(W2, L, c4, c4n, 4);
    mpShr(W2, W2, 1, L);
    // C = (Wh - 16·c0 - c4)/2.
    subShiftedFrom(Wh, L, c0, 2 * k, 4);
    mpSubFrom(Wh, L, c4, c4n);
    mpShr(Wh, Wh, 1, L);
    // c2 = 5A - B - C = A + 4A - B - C, into T.
    mpAddShifted(T, W1, W1, L, 2);
    mpSubFrom(T, L, W2, L);
    mpSubFrom(T, L, Wh, L);
    // c3 = (B - A - c2)/3, an exact division, into W2.
    mpSubFrom(W2, L, W1, L);
    mpSubFrom(W2, L, T, L);
    divideExactly3(W2, L);
    // c1 = A - c2 - c3, into W1.
    mpSubFrom(W1, L, T, L);
    mpSubFrom(W1, L, W2, L);
    // Each coefficient fits below the top of w: the digits cut off are zero.
    mpAddInto(w + k, wn - k, W1, least(L, wn - k));
    mpAddInto(w + 2 * k, wn - 2 * k, T, least(L, wn - 2 * k));
    mpAddInto(w + 3 * k, wn - 3 * k, W2, least(L, wn - 3 * k));
}

}  // namespace

// Plan:
//   1. The evaluations of u and v at 1, 2 and ½ (scaled by 4).
//   2. c0 and c4 straight into w, the three middle products into scratch.
//   3. Interpolation and recombination.
void mpMulToom3(digit* w, const digit* u, std::uint64_t un, const digit* v, std::uint64_t vn) {
    MP_ASSERT(un >= vn && vn > 2 * ((un + 2) / 3));
    const std::uint64_t k = (un + 2) / 3, n2 = un - 2 * k, m2 = vn - 2 * k, L = 2 * k + 2;
    mpScratch s(6 * (k + 1) + 4 * L);
    digit *eu = s, *ev = s + 3 * (k + 1), *W = s + 6 * (k + 1);
    // 1.
    evaluate(eu, eu + (k + 1), eu + 2 * (k + 1), u, k, n2);
    evaluate(ev, ev + (k + 1), ev + 2 * (k + 1), v, k, m2);
    // 2.
    mpMulUnbalanced(w, u, k, v, k);
    mpClear(w + 2 * k, 2 * k);
    mpMulUnbalanced(w + 4 * k, u + 2 * k, n2, v + 2 * k, m2);
    for (int i = 0; i < 3; ++i)
        mpMulUnbalanced(W + i * L, eu + i * (k + 1), k + 1, ev + i * (k + 1), k + 1);
    // 3.
    interpolate(w, un + vn, k, n2 + m2, W, W + L, W + 2 * L, W + 3 * L);
}

// The same with squares of the three evaluations of x.
void mpSqrToom3(digit* w, const digit* x, std::uint64_t n) {
    MP_ASSERT(n >= 4);
    const std::uint64_t k = (n + 2) / 3, n2 = n - 2 * k, L = 2 * k + 2;
    mpScratch s(3 * (k + 1) + 4 * L);
    digit *e = s, *W = s + 3 * (k + 1);
    evaluate(e, e + (k + 1), e + 2 * (k + 1), x, k, n2);
    mpSqr(w, x, k);
    mpClear(w + 2 * k, 2 * k);
    mpSqr(w + 4 * k, x + 2 * k, n2);
    for (int i = 0; i < 3; ++i) mpSqr(W + i * L, e + i * (k + 1), k + 1);
    interpolate(w, 2 * n, k, 2 * n2, W, W + L, W + 2 * L, W + 3 * L);
}

// ---- Toom-4 and the unbalanced Toom products -------------------------------
// u in p pieces and v in q pieces of k digits (the top pieces shorter, but not
// empty), X = B^k: the product's m = p + q - 1 coefficients c0..c(m-1) follow
// from m products at the points 0, ∞ and the first m - 2 of 1, -1, 2, -2, ½
// (Bodrato–Zanoni's choice of points): Toom-3/2 (p = 3, q = 2) takes 0, ∞,
// ±1; Toom-4/2 adds 2; Toom-4/3 adds -2; Toom-4 (p = q = 4) adds ½, scaled:
//   W(±1) = Σ (±1)^i ci,  W(±2) = Σ (±2)^i ci,  Wh = 2^(m-1)·u(½)·v(½).
// The values at the negative points are kept as a magnitude and a sign flag.
// The interpolation splits even and odd coefficients by the half sum and
// half difference of each pair of opposite points, whose signs make each
// an addition or a subtraction of magnitudes; from then on every partial
// result is a sum of coefficients with non-negative weights, so plain
// unsigned digit arithmetic serves (c0 and c(m-1) are the products at 0, ∞):
//   E1 = (W1 + W-1)/2 - c0 = c2 + c4 (+ c6),     O1 = (W1 - W-1)/2 = c1 + c3 + c5,
//   E2 = ((W2 + W-2)/2 - c0)/4 = c2 + 4c4 (+ 16c6), O2 = (W2 - W-2)/4 = c1 + 4c3 + 16c5,
// with the known top coefficient taken out first; two sums a + b and a + 4b
// give b = (second - first)/3 and a = first - b. Toom-4/2 has no -2 and
// takes c1 + 4c3 from W2 instead; Toom-4 has one odd unknown more and takes
//   H = (Wh - 64c0 - 16c2 - 4c4 - c6)/2 = 16c1 + 4c3 + c5,
//   P = O2 - O1 = 3c3 + 15c5,  Q = H - O1 = 15c1 + 3c3,
//   c3 = (15·O1 - P - Q)/9,  c5 = (P - 3c3)/15,  c1 = (Q - 3c3)/15.
// Each evaluation is below 2^p·X (k + 1 digits), each product and partial
// result below 2^16·X² (L = 2k + 2 digits).

namespace {

// One factor's pieces: a + i·k, the top one of top digits.
struct toomPieces {
    const digit* a;
    int p;
    std::uint64_t k, top;
    std::uint64_t len(int i) const { return i + 1 < p ? k : top; }
};

// e (k + 1 digits) = Σ a_i·2^(i·s) over the i of the given parity, by
// shifted additions from the lowest piece (s = 0 for ±1, 1 for ±2).
void sumParity(digit* e, const toomPieces& f, int parity, unsigned s) {
    const std::uint64_t n = f.k + 1;
    const std::uint64_t len = f.len(parity);
    const digit* a = f.a + parity * f.k;
    if (parity && s) {
        e[len] = mpShl(e, a, s, len);
    } else {
        mpCopy(e, a, len);
        e[len] = 0;
    }
    mpClear(e + len + 1, n - len - 1);
    for (int i = parity + 2; i < f.p; i += 2) {
        if (s)
            addShiftedInto(e, n, f.a + i * f.k, f.len(i), i * s);
        else
            mpAddInto(e, n, f.a + i * f.k, f.len(i));
    }
}

// e+ = a(x), e- = |a(-x)| for x = 2^s; returns 1 when a(-x) < 0. t is k + 1
// digits of scratch.
int evaluatePair(digit* ep, digit* em, const toomPieces& f, unsigned s, digit* t) {
    const std::uint64_t n = f.k + 1;
    sumParity(ep, f, 0, s);
    sumParity(t, f, 1, s);
    const int sign = mpAbsDiff(em, ep, n, t, n);
    mpAddInto(ep, n, t, n);
    return sign;
}

// e = 2^(p-1)·a(½) = Σ a_i·2^(p-1-i), by shifted additions from the top
// piece.
void evaluateHalf(digit* e, const toomPieces& f) {
    const std::uint64_t n = f.k + 1;
    mpCopy(e, f.a + (f.p - 1) * f.k, f.top);
    mpClear(e + f.top, n - f.top);
    for (int i = f.p - 2; i >= 0; --i) addShiftedInto(e, n, f.a + i * f.k, f.k, f.p - 1 - i);
}

// a -= c·2^s (c of cn digits, a of L).
void subShifted(digit* a, const digit* c, std::uint64_t cn, unsigned s, std::uint64_t L) {
    if (s == 0)
        mpSubFrom(a, L, c, cn);
    else
        subShiftedFrom(a, L, c, cn, s);
}

// (a, b) = (a + s·b, a - s·b) for the sign s (1 - 2·neg) of b, a >= |b|.
void sumAndDifference(digit* a, digit* b, int neg, std::uint64_t L, digit* t) {
    mpCopy(t, a, L);
    if (neg) {
        mpSubFrom(a, L, b, L);
        mpAddInto(b, L, t, L);
    } else {
        mpAddInto(a, L, b, L);
        mpSub(b, t, b, L);
    }
}

// From a + b in x and a + 4b in y: a in x, b in y.
void splitBy4(digit* x, digit* y, std::uint64_t L) {
    mpSubFrom(y, L, x, L);
    divideExactly3(y, L);
    mpSubFrom(x, L, y, L);
}

// The products at the m - 2 inner points: W (5 rows of L digits: 1, -1, 2,
// -2, ½) and the signs of the two negative ones.
struct toomValues {
    digit* W;
    std::uint64_t L;
    int neg1, neg2;
    digit* row(int i) const { return W + i * L; }
};

// c0 in w[0, 2k), c(m-1) in w[(m-1)k, wn) (cn digits): adds c1..c(m-2) into
// w, whose digits from 2k to (m-1)k are zero. t is L digits of scratch.
void interpolateToom(digit* w, std::uint64_t wn, std::uint64_t k, int m, std::uint64_t cn,
                     const toomValues& V, digit* t) {
    const std::uint64_t L = V.L;
    const digit *c0 = w, *ct = w + (m - 1) * k;
    digit *W1 = V.row(0), *Wm1 = V.row(1), *W2 = V.row(2), *Wm2 = V.row(3), *Wh = V.row(4);
    sumAndDifference(W1, Wm1, V.neg1, L, t);
    mpShr(W1, W1, 1, L);
    mpShr(Wm1, Wm1, 1, L);
    mpSubFrom(W1, L, c0, 2 * k);
    mpSubFrom((m - 1) % 2 ? Wm1 : W1, L, ct, cn);
    // Here W1 = the even inner coefficients' sum, Wm1 the odd ones'.
    digit* c[7] = {nullptr, Wm1, W1, nullptr, nullptr, nullptr, nullptr};
    if (m == 5) {
        // c1 + 4c3 = (W2 - c0 - 4c2 - 16c4)/2.
        mpSubFrom(W2, L, c0, 2 * k);
        subShifted(W2, W1, L - 1, 2, L);
        subShifted(W2, ct, cn, 4, L);
        mpShr(W2, W2, 1, L);
        splitBy4(Wm1, W2, L);
        c[3] = W2;
    } else if (m >= 6) {
        sumAndDifference(W2, Wm2, V.neg2, L, t);
        mpShr(W2, W2, 1, L);
        mpShr(Wm2, Wm2, 2, L);
        mpSubFrom(W2, L, c0, 2 * k);
        if (m == 7) subShifted(W2, ct, cn, 6, L);
        mpShr(W2, W2, 2, L);
        splitBy4(W1, W2, L);  // c2, c4
        c[4] = W2;
        if (m == 6) {
            subShifted(Wm2, ct, cn, 4, L);
            splitBy4(Wm1, Wm2, L);  // c1, c3
            c[3] = Wm2;
        } else {
            // H = (Wh - 64c0 - 16c2 - 4c4 - c6)/2.
            subShifted(Wh, c0, 2 * k, 6, L);
            subShifted(Wh, W1, L - 1, 4, L);
            subShifted(Wh, W2, L - 1, 2, L);
            mpSubFrom(Wh, L, ct, cn);
            mpShr(Wh, Wh, 1, L);
            // P' = O2 - O1 = 3c3 + 15c5 into Wm2, Q' = H - O1 = 15c1 + 3c3
            // into Wh; c3 = (15·O1 - P' - Q')/9 into Wm1; c5 = (P' - 3c3)/15,
            // c1 = (Q' - 3c3)/15: three exact divisions.
            mpSubFrom(Wm2, L, Wm1, L);
            mpSubFrom(Wh, L, Wm1, L);
            mpMulSmall(Wm1, Wm1, 15, L);
            mpSubFrom(Wm1, L, Wm2, L);
            mpSubFrom(Wm1, L, Wh, L);
            divideExactly<9>(Wm1, L);
            mpAddShifted(t, Wm1, Wm1, L, 1);
            mpSubFrom(Wm2, L, t, L);
            divideExactly<15>(Wm2, L);
            mpSubFrom(Wh, L, t, L);
            divideExactly<15>(Wh, L);
            c[1] = Wh;
            c[3] = Wm1;
            c[5] = Wm2;
        }
    }
    // Each coefficient fits below the top of w: the digits cut off are zero.
    for (int i = 1; i + 1 < m; ++i) mpAddInto(w + i * k, wn - i * k, c[i], least(L, wn - i * k));
}

// The Toom product of u (p pieces) and v (q pieces) of k digits; x2 marks a
// square (v is u). Plan:
//   1. The evaluations at the inner points, k + 1 digits each.
//   2. c0 and c(m-1) straight into w, the inner products into scratch.
//   3. Interpolation and recombination.
void toomProduct(digit* w, const toomPieces& fu, const toomPieces& fv, bool x2) {
    const int m = fu.p + fv.p - 1, inner = m - 2;
    const std::uint64_t k = fu.k, n = k + 1, L = 2 * k + 2;
    const std::uint64_t wn = (fu.p - 1) * k + fu.top + (fv.p - 1) * k + fv.top;
    mpScratch s(10 * n + 6 * L);
    digit *eu = s, *ev = s + 5 * n, *t = s + 10 * n + 5 * L;
    toomValues V{s + 10 * n, L, 0, 0};
    // 1.
    int negV1 = 0, negU2 = 0, negV2 = 0;
    const int negU1 = evaluatePair(eu, eu + n, fu, 0, t);
    if (!x2) negV1 = evaluatePair(ev, ev + n, fv, 0, t);
    if (inner >= 3) {
        negU2 = evaluatePair(eu + 2 * n, eu + 3 * n, fu, 1, t);
        if (!x2) negV2 = evaluatePair(ev + 2 * n, ev + 3 * n, fv, 1, t);
    }
    if (inner >= 5) {
        evaluateHalf(eu + 4 * n, fu);
        if (!x2) evaluateHalf(ev + 4 * n, fv);
    }
    // A square is never negative.
    V.neg1 = x2 ? 0 : negU1 ^ negV1;
    V.neg2 = x2 ? 0 : negU2 ^ negV2;
    // 2.
    const std::uint64_t top = (m - 1) * k, cn = wn - top;
    if (x2) {
        mpSqr(w, fu.a, k);
        mpSqr(w + top, fu.a + (fu.p - 1) * k, fu.top);
    } else {
        mpMulUnbalanced(w, fu.a, k, fv.a, k);
        mpMulUnbalanced(w + top, fu.a + (fu.p - 1) * k, fu.top, fv.a + (fv.p - 1) * k, fv.top);
    }
    mpClear(w + 2 * k, top - 2 * k);
    for (int i = 0; i < inner; ++i) {
        if (x2)
            mpSqr(V.row(i), eu + i * n, n);
        else
            mpMulUnbalanced(V.row(i), eu + i * n, n, ev + i * n, n);
    }
    // 3.
    interpolateToom(w, wn, k, m, cn, V, t);
}

// The piece length for u (un digits, p pieces) and v (vn, q pieces), or 0
// when a top piece would be empty.
std::uint64_t toomPieceLength(std::uint64_t un, int p, std::uint64_t vn, int q) {
    const std::uint64_t ku = (un + p - 1) / p, kv = (vn + q - 1) / q, k = ku > kv ? ku : kv;
    return un > (p - 1) * k && vn > (q - 1) * k ? k : 0;
}

}  // namespace

int mpMulToomPQ(digit* w, const digit* u, std::uint64_t un, int p, const digit* v, std::uint64_t vn,
                int q) {
    const std::uint64_t k = toomPieceLength(un, p, vn, q);
    if (k == 0) return 0;
    toomProduct(w, toomPieces{u, p, k, un - (p - 1) * k}, toomPieces{v, q, k, vn - (q - 1) * k},
                false);
    return 1;
}

int mpSqrToom4(digit* w, const digit* x, std::uint64_t n) {
    const std::uint64_t k = toomPieceLength(n, 4, n, 4);
    if (k == 0) return 0;
    const toomPieces f{x, 4, k, n - 3 * k};
    toomProduct(w, f, f, true);
    return 1;
}

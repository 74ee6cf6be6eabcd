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
#include "digits/mulinternal.h"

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
// product replaces mpDivSmall's double-digit division. On 64-bit limbs when
// n is even (every array of the interpolations is).
template <digit d>
void divideExactly(digit* a, std::uint64_t n) {
#ifdef ZOLT_LIMB64
    if (n % 2 == 0) {
        constexpr mpLimb inverse = inverse64(d);
        mpLimb borrow = 0;
        for (std::uint64_t i = 0; i < n; i += 2) {
            const mpLimb x = mpLoadLimb(a + i), t = x - borrow;
            const mpLimb q = t * inverse;
            mpStoreLimb(a + i, q);
            borrow = static_cast<mpLimb>((mpDlimb{q} * d) >> 64) + (x < borrow);
        }
        return;
    }
#endif
    constexpr digit inverse = static_cast<digit>(inverse64(d));
    digit borrow = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
        const digit x = a[i], t = x - borrow;
        const digit q = t * inverse;
        a[i] = q;
        borrow = static_cast<digit>((ddigit{q} * d) >> 32) + (x < borrow);
    }
}

void divideExactly3(digit* a, std::uint64_t n) {
    divideExactly<3>(a, n);
}

// The three evaluations (k + 1 digits each) of a0 + a1·X + a2·X², where a0 and
// a1 have k digits and a2 has n2 <= k: each is below 7·X.
void evaluate(digit* e1, digit* e2, digit* eh, const digit* a, std::uint64_t k, std::uint64_t n2) {
    const digit *a0 = a, *a1 = a + k, *a2 = a + 2 * k;
    // a(1) = a0 + a1 + a2.
    e1[k] = mpAdd(e1, a0, a1, k);
    mpAddInto(e1, k + 1, a2, n2);
    // a(2) = a0 + 2(a1 + 2·a2), by Horner's rule.
    mpClear(e2, k + 1);
    mpCopy(e2, a2, n2);
    mpShl(e2, e2, 1, k + 1);
    mpAddInto(e2, k + 1, a1, k);
    mpShl(e2, e2, 1, k + 1);
    mpAddInto(e2, k + 1, a0, k);
    // 4·a(½) = a2 + 2(a1 + 2·a0).
    mpCopy(eh, a0, k);
    eh[k] = 0;
    mpShl(eh, eh, 1, k + 1);
    mpAddInto(eh, k + 1, a1, k);
    mpShl(eh, eh, 1, k + 1);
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
    mpClear(T, L);
    mpCopy(T, c4, c4n);
    mpShl(T, T, 4, L);
    mpSubFrom(W2, L, c0, 2 * k);
    mpSubFrom(W2, L, T, L);
    mpShr(W2, W2, 1, L);
    // C = (Wh - 16·c0 - c4)/2.
    mpCopy(T, c0, 2 * k);
    mpClear(T + 2 * k, 2);
    mpShl(T, T, 4, L);
    mpSubFrom(Wh, L, T, L);
    mpSubFrom(Wh, L, c4, c4n);
    mpShr(Wh, Wh, 1, L);
    // c2 = 5A - B - C, into T.
    mpMulSmall(T, W1, 5, L);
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
// Horner's rule from the top (s = 0 for ±1, 1 for ±2 as 4^j steps).
void sumParity(digit* e, const toomPieces& f, int parity, unsigned s) {
    const std::uint64_t n = f.k + 1;
    mpClear(e, n);
    int i = (f.p - 1) % 2 == parity ? f.p - 1 : f.p - 2;
    for (bool first = true; i >= 0; i -= 2, first = false) {
        if (!first && s) mpShl(e, e, 2 * s, n);
        mpAddInto(e, n, f.a + i * f.k, f.len(i));
    }
    if (parity && s) mpShl(e, e, s, n);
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

// e = 2^(p-1)·a(½) = Σ a_i·2^(p-1-i), by Horner's rule from a0.
void evaluateHalf(digit* e, const toomPieces& f) {
    const std::uint64_t n = f.k + 1;
    mpClear(e, n);
    for (int i = 0; i < f.p; ++i) {
        if (i) mpShl(e, e, 1, n);
        mpAddInto(e, n, f.a + i * f.k, f.len(i));
    }
}

// a -= c·2^s (c of cn digits, a of L), through t (L digits).
void subShifted(digit* a, const digit* c, std::uint64_t cn, unsigned s, std::uint64_t L, digit* t) {
    if (s == 0) {
        mpSubFrom(a, L, c, cn);
        return;
    }
    mpClear(t + cn, L - cn);
    mpCopy(t, c, cn);
    mpShl(t, t, s, L);
    mpSubFrom(a, L, t, L);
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
        subShifted(W2, W1, L - 1, 2, L, t);
        subShifted(W2, ct, cn, 4, L, t);
        mpShr(W2, W2, 1, L);
        splitBy4(Wm1, W2, L);
        c[3] = W2;
    } else if (m >= 6) {
        sumAndDifference(W2, Wm2, V.neg2, L, t);
        mpShr(W2, W2, 1, L);
        mpShr(Wm2, Wm2, 2, L);
        mpSubFrom(W2, L, c0, 2 * k);
        if (m == 7) subShifted(W2, ct, cn, 6, L, t);
        mpShr(W2, W2, 2, L);
        splitBy4(W1, W2, L);  // c2, c4
        c[4] = W2;
        if (m == 6) {
            subShifted(Wm2, ct, cn, 4, L, t);
            splitBy4(Wm1, Wm2, L);  // c1, c3
            c[3] = Wm2;
        } else {
            // H = (Wh - 64c0 - 16c2 - 4c4 - c6)/2.
            subShifted(Wh, c0, 2 * k, 6, L, t);
            subShifted(Wh, W1, L - 1, 4, L, t);
            subShifted(Wh, W2, L - 1, 2, L, t);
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
            mpMulSmall(t, Wm1, 3, L);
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

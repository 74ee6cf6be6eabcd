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

// a = a/3 in place for a multiple of 3 (Jebelean's exact division): each
// quotient digit is the digit less the borrow times 3^-1 mod 2^32, so a
// product replaces mpDivSmall's double-digit division.
void divideExactly3(digit* a, std::uint64_t n) {
    constexpr digit kInverse3 = 0xAAAAAAABu;  // 3·kInverse3 = 2^33 + 1
    digit borrow = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
        const digit x = a[i], t = x - borrow;
        const digit q = t * kInverse3;
        a[i] = q;
        borrow = static_cast<digit>((ddigit{q} * 3) >> 32) + (x < borrow);
    }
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

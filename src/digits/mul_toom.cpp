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
void zolt_divexact_dbm1(digit* a, std::uint64_t m, mpLimb multiplier);
}
#endif

namespace {

// Scratch on the stack up to 16 KiB a level: Toom-3 to about 870 digits,
// Toom-4 and the unbalanced Toom methods to about 740 digits of the longer
// factor, the range where an allocation is a few per cent of the product.
constexpr std::uint64_t kToomStackDigits = 4096;

#ifdef ZOLT_ASM_X86_64
// The assembly kernels serve unless the portable set is selected.
bool shiftedKernels() {
    return mpKernels != &mpKernelSetAt(0);
}
#endif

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
        mpKernelSeen(w, n), mpKernelSeen(u, n), mpKernelSeen(v, n);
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
        mpKernelSeen(w, n), mpKernelSeen(u, n), mpKernelSeen(v, n);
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

// The same on 64-bit limbs, for a divisor d of 2^64 - 1 (3, 5, 15, 255; 9
// as two steps of 3): with M = (2^64 - 1)/d and a = d·q, a·M = q·2^64 - q,
// so each quotient limb is the previous one less the limbs of a·M and the
// borrow. The products are independent of one another; the chain from limb
// to limb is two subtractions, where Jebelean's has two dependent products,
// which serve the other divisors. Both are 2-adic: a number kept modulo
// 2^(32n) in two's complement (Toom-6's interpolation) divides as well.
// Every array of the interpolations has an even length.
template <digit d>
void divideExactly(digit* a, std::uint64_t n) {
#ifdef ZOLT_LIMB64
    if (n % 2 == 0) {
        if constexpr (d == 9) {
            divideExactly<3>(a, n);
            divideExactly<3>(a, n);
        } else if constexpr (~mpLimb{0} % d != 0) {
            constexpr mpLimb inverse = inverse64(d);
            mpLimb borrow = 0;
            for (std::uint64_t i = 0; i < n; i += 2) {
                const mpLimb x = mpLoadLimb(a + i), t = x - borrow;
                const mpLimb q = t * inverse;
                mpStoreLimb(a + i, q);
                borrow = static_cast<mpLimb>((mpDlimb{q} * d) >> 64) + (x < borrow);
            }
        } else {
            constexpr mpLimb multiplier = ~mpLimb{0} / d;
#ifdef ZOLT_ASM_X86_64
            if (n && shiftedKernels()) {
                mpKernelSeen(a, n);
                zolt_divexact_dbm1(a, n / 2, multiplier);
                return;
            }
#endif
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
    mpStackScratch<kToomStackDigits> s(6 * (k + 1) + 4 * L);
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
    mpStackScratch<kToomStackDigits> s(3 * (k + 1) + 4 * L);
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

// e (k + 1 digits) = Σ a_i·2^(s·j) over the i of the given parity (every i
// for parity -1), j = i, or j = p - 1 - i when reversed (the points ½ and ¼
// scaled by 2^(s·(p-1))), by shifted additions from the least weight.
void sumTerms(digit* e, const toomPieces& f, int parity, unsigned s, bool reversed) {
    const std::uint64_t n = f.k + 1;
    bool first = true;
    for (int j = 0; j < f.p; ++j) {
        const int i = reversed ? f.p - 1 - j : j;
        if (parity >= 0 && i % 2 != parity) continue;
        const digit* a = f.a + i * f.k;
        const std::uint64_t len = f.len(i);
        const unsigned shift = s * static_cast<unsigned>(j);
        if (first) {
            if (shift) {
                e[len] = mpShl(e, a, shift, len);
            } else {
                mpCopy(e, a, len);
                e[len] = 0;
            }
            mpClear(e + len + 1, n - len - 1);
            first = false;
        } else if (shift) {
            addShiftedInto(e, n, a, len, shift);
        } else {
            mpAddInto(e, n, a, len);
        }
    }
}

// e+ = a(x), e- = |a(-x)| for x = 2^s (scaled by x^-(p-1) when reversed,
// for x = 2^-s); returns 1 when a(-x) < 0. t is k + 1 digits of scratch.
int evaluatePair(digit* ep, digit* em, const toomPieces& f, unsigned s, digit* t,
                 bool reversed = false) {
    const std::uint64_t n = f.k + 1;
    sumTerms(ep, f, 0, s, reversed);
    sumTerms(t, f, 1, s, reversed);
    const int sign = mpAbsDiff(em, ep, n, t, n);
    mpAddInto(ep, n, t, n);
    return sign;
}

// e = 2^(p-1)·a(½) = Σ a_i·2^(p-1-i).
void evaluateHalf(digit* e, const toomPieces& f) {
    sumTerms(e, f, -1, 1, true);
}

// a -= c·2^s (c of cn digits, a of L).
void subShifted(digit* a, const digit* c, std::uint64_t cn, unsigned s, std::uint64_t L) {
    if (s == 0)
        mpSubFrom(a, L, c, cn);
    else
        subShiftedFrom(a, L, c, cn, s);
}

// The values W(x) in a and |W(-x)| in b (W(-x) negative when neg): the
// half sum E = (W(x) + W(-x))/2 into a and the half difference O = (W(x) -
// W(-x))/2 into b, as O first and E = W(x) - O, three passes.
void halfSumAndDifference(digit* a, digit* b, int neg, std::uint64_t L) {
    if (neg)
        mpAdd(b, a, b, L);
    else
        mpSub(b, a, b, L);
    mpShr(b, b, 1, L);
    mpSubFrom(a, L, b, L);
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
    halfSumAndDifference(W1, Wm1, V.neg1, L);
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
        halfSumAndDifference(W2, Wm2, V.neg2, L);
        mpShr(Wm2, Wm2, 1, L);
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
    mpStackScratch<kToomStackDigits> s(10 * n + 6 * L);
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

// ---- Toom-6 -----------------------------------------------------------------
// u and v in six pieces of k digits: the product's eleven coefficients
// c0..c10 from eleven products, at 0, ∞, ±1, ±2, ±4, ±½ and ¼ (the
// reciprocal points scaled by 2^10 and 2^20, as Wh above). Each pair of
// opposite points gives the even and the odd coefficients' sums, E = (W(x)
// + W(-x))/2 and O = (W(x) - W(-x))/2; with c0 and c10 taken out,
//   e1 = c2 + c4 + c6 + c8,        o1 = c1 + c3 + c5 + c7 + c9,
//   e2 = c2 + 4c4 + 16c6 + 64c8,   o2 = c1 + 4c3 + 16c5 + 64c7 + 256c9,
//   e4 = c2 + 16c4 + 256c6 + 4096c8, o4 = c1 + 16c3 + 256c5 + 4096c7 + 65536c9,
//   eh = 64c2 + 16c4 + 4c6 + c8,   oh = 256c1 + 64c3 + 16c5 + 4c7 + c9,
// and ¼, once the even coefficients are known, the fifth odd sum
//   oq = 65536c1 + 4096c3 + 256c5 + 16c7 + c9.
// Each of the two systems is solved by differences and exact divisions
// (by 3, 15, 21, 63, 255 and powers of 2). Not every step stays
// non-negative, so the rows are kept modulo 2^(32L), L = 2k + 4, in two's
// complement, where additions, subtractions, small multiples and exact
// divisions by odd numbers (2-adic, divideExactly) are exact; the right
// shifts are applied to non-negative values only, and every coefficient
// (below 6·X²) comes out as itself. The negative points' products are
// negated into their rows.

// a = -a modulo 2^(32n).
void negate(digit* a, std::uint64_t n) {
    digit borrow = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
        const digit x = a[i];
        a[i] = 0 - x - borrow;
        borrow = (x | borrow) != 0;
    }
}

// a -= c·d modulo 2^(32L), through t (L digits).
void subMultiple(digit* a, const digit* c, digit d, std::uint64_t L, digit* t) {
    mpMulSmall(t, c, d, L);
    mpSubFrom(a, L, t, L);
}

// The rows R (nine of L digits: 1, -1, 2, -2, 4, -4, ½, -½, ¼) hold the
// products, c0 is in w[0, 2k), c10 in w[10k, wn) (cn digits), the digits
// between zero: adds c1..c9 into w. t is L digits of scratch.
void interpolateToom6(digit* w, std::uint64_t wn, std::uint64_t k, std::uint64_t cn, digit* R,
                      digit* t) {
    const std::uint64_t L = 2 * k + 4;
    const digit *c0 = w, *c10 = w + 10 * k;
    digit *R1 = R, *Rm1 = R + L, *R2 = R + 2 * L, *Rm2 = R + 3 * L, *R4 = R + 4 * L;
    digit *Rm4 = R + 5 * L, *Rh = R + 6 * L, *Rmh = R + 7 * L, *Rq = R + 8 * L;
    // The pairs: O into the negative point's row, E into the positive one's.
    for (int i = 0; i < 8; i += 2) {
        digit *p = R + i * L, *m = p + L;
        mpSub(m, p, m, L);
        mpShr(m, m, 1, L);
        mpSubFrom(p, L, m, L);
    }
    // The even coefficients: e1, e2, e4, eh.
    mpSubFrom(R1, L, c0, 2 * k);
    mpSubFrom(R1, L, c10, cn);
    mpSubFrom(R2, L, c0, 2 * k);
    subShiftedFrom(R2, L, c10, cn, 10);
    mpShr(R2, R2, 2, L);
    mpSubFrom(R4, L, c0, 2 * k);
    subShiftedFrom(R4, L, c10, cn, 20);
    mpShr(R4, R4, 4, L);
    subShiftedFrom(Rh, L, c0, 2 * k, 10);
    mpSubFrom(Rh, L, c10, cn);
    mpShr(Rh, Rh, 2, L);
    // (e4 - e2)/12 = c4 + 20c6 + 336c8, (e2 - e1)/3 = d1 = c4 + 5c6 + 21c8,
    // their difference / 15 = d3 = c6 + 21c8.
    mpSubFrom(R4, L, R2, L);
    mpShr(R4, R4, 2, L);
    divideExactly<3>(R4, L);
    mpSubFrom(R2, L, R1, L);
    divideExactly<3>(R2, L);
    mpSubFrom(R4, L, R2, L);
    divideExactly<15>(R4, L);
    // (eh - 64e1 + 48d1)/45 = 4c6 + 21c8; less d3, / 3: c6; (d3 - c6)/21: c8.
    subShiftedFrom(Rh, L, R1, L, 6);
    mpMulSmall(t, R2, 48, L);
    mpAddInto(Rh, L, t, L);
    divideExactly<15>(Rh, L);
    divideExactly<3>(Rh, L);
    mpSubFrom(Rh, L, R4, L);
    divideExactly<3>(Rh, L);
    mpSubFrom(R4, L, Rh, L);
    divideExactly<21>(R4, L);
    // c4 = d1 - 5c6 - 21c8, c2 = e1 - c4 - c6 - c8.
    subMultiple(R2, Rh, 5, L, t);
    subMultiple(R2, R4, 21, L, t);
    mpSubFrom(R1, L, R2, L);
    mpSubFrom(R1, L, Rh, L);
    mpSubFrom(R1, L, R4, L);
    // The odd coefficients: o1, o2, o4, oh, and oq from ¼ less the even ones.
    mpShr(Rm2, Rm2, 1, L);
    mpShr(Rm4, Rm4, 2, L);
    mpShr(Rmh, Rmh, 1, L);
    subShiftedFrom(Rq, L, c0, 2 * k, 20);
    subShiftedFrom(Rq, L, R1, L, 16);
    subShiftedFrom(Rq, L, R2, L, 12);
    subShiftedFrom(Rq, L, Rh, L, 8);
    subShiftedFrom(Rq, L, R4, L, 4);
    mpSubFrom(Rq, L, c10, cn);
    mpShr(Rq, Rq, 2, L);
    // p2 = (o4 - o2)/12 and p1 = (o2 - o1)/3 (c1 gone), then (oh - 256·o1)/3
    // and (oq - 65536·o1)/15 (negative), then with p1 (c3 gone): t2 = (p2 -
    // p1)/15 = c5 + 21c7 + 357c9, t3 = 16c5 + 84c7 + 357c9, t4 = 256c5 +
    // 1296c7 + 5457c9; with t2 (c5 gone): -u3 = -(4c7 + 85c9), -u4 =
    // -(16c7 + 337c9); c9 = (4u3 - u4)/3, c7 = (u3 - 85c9)/4.
    mpSubFrom(Rm4, L, Rm2, L);
    mpShr(Rm4, Rm4, 2, L);
    divideExactly<3>(Rm4, L);
    mpSubFrom(Rm2, L, Rm1, L);
    divideExactly<3>(Rm2, L);
    subShiftedFrom(Rmh, L, Rm1, L, 8);
    divideExactly<3>(Rmh, L);
    subShiftedFrom(Rq, L, Rm1, L, 16);
    divideExactly<15>(Rq, L);
    mpSubFrom(Rm4, L, Rm2, L);
    divideExactly<15>(Rm4, L);
    addShiftedInto(Rmh, L, Rm2, L, 6);
    divideExactly<15>(Rmh, L);
    addShiftedInto(Rq, L, Rm2, L, 12);
    divideExactly<63>(Rq, L);
    subShiftedFrom(Rmh, L, Rm4, L, 4);
    divideExactly<63>(Rmh, L);
    subShiftedFrom(Rq, L, Rm4, L, 8);
    divideExactly<255>(Rq, L);
    subShiftedFrom(Rq, L, Rmh, L, 2);
    divideExactly<3>(Rq, L);
    negate(Rmh, L);
    subMultiple(Rmh, Rq, 85, L, t);
    mpShr(Rmh, Rmh, 2, L);
    // c5 = t2 - 21c7 - 357c9, c3 = p1 - 5c5 - 21c7 - 85c9, c1 = o1 - the rest.
    subMultiple(Rm4, Rmh, 21, L, t);
    subMultiple(Rm4, Rq, 357, L, t);
    subMultiple(Rm2, Rm4, 5, L, t);
    subMultiple(Rm2, Rmh, 21, L, t);
    subMultiple(Rm2, Rq, 85, L, t);
    for (const digit* c : {Rm2, Rm4, Rmh, Rq}) mpSubFrom(Rm1, L, c, L);
    // Each coefficient fits below the top of w: the digits cut off are zero.
    const digit* c[10] = {nullptr, Rm1, R1, Rm2, R2, Rm4, Rh, Rmh, R4, Rq};
    for (int i = 1; i < 10; ++i) mpAddInto(w + i * k, wn - i * k, c[i], least(L, wn - i * k));
}

// The Toom-6 product of u and v (six pieces of k digits each); x2 marks a
// square. Plan as toomProduct's.
void toom6Product(digit* w, const toomPieces& fu, const toomPieces& fv, bool x2) {
    const std::uint64_t k = fu.k, n = k + 1, L = 2 * k + 4;
    const std::uint64_t wn = 5 * k + fu.top + 5 * k + fv.top;
    mpScratch s(18 * n + 10 * L);
    digit *eu = s, *ev = s + 9 * n, *R = s + 18 * n, *t = R + 9 * L;
    // 1. The pairs ±1, ±2, ±4 and ±½, then ¼.
    int neg[9] = {};
    for (int j = 0; j < 4; ++j) {
        const unsigned sh = j < 3 ? static_cast<unsigned>(j) : 1;
        const int nu = evaluatePair(eu + 2 * j * n, eu + (2 * j + 1) * n, fu, sh, t, j == 3);
        const int nv =
            x2 ? nu : evaluatePair(ev + 2 * j * n, ev + (2 * j + 1) * n, fv, sh, t, j == 3);
        neg[2 * j + 1] = nu ^ nv;
    }
    sumTerms(eu + 8 * n, fu, -1, 2, true);
    if (!x2) sumTerms(ev + 8 * n, fv, -1, 2, true);
    // 2.
    const std::uint64_t top = 10 * k, cn = wn - top;
    if (x2) {
        mpSqr(w, fu.a, k);
        mpSqr(w + top, fu.a + 5 * k, fu.top);
    } else {
        mpMulUnbalanced(w, fu.a, k, fv.a, k);
        mpMulUnbalanced(w + top, fu.a + 5 * k, fu.top, fv.a + 5 * k, fv.top);
    }
    mpClear(w + 2 * k, top - 2 * k);
    for (int i = 0; i < 9; ++i) {
        digit* row = R + i * L;
        if (x2)
            mpSqr(row, eu + i * n, n);
        else
            mpMulUnbalanced(row, eu + i * n, n, ev + i * n, n);
        mpClear(row + 2 * n, L - 2 * n);
        if (neg[i]) negate(row, L);
    }
    // 3.
    interpolateToom6(w, wn, k, cn, R, t);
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

int mpMulToom6(digit* w, const digit* u, std::uint64_t un, const digit* v, std::uint64_t vn) {
    const std::uint64_t k = toomPieceLength(un, 6, vn, 6);
    if (k == 0) return 0;
    toom6Product(w, toomPieces{u, 6, k, un - 5 * k}, toomPieces{v, 6, k, vn - 5 * k}, false);
    return 1;
}

int mpSqrToom6(digit* w, const digit* x, std::uint64_t n) {
    const std::uint64_t k = toomPieceLength(n, 6, n, 6);
    if (k == 0) return 0;
    const toomPieces f{x, 6, k, n - 5 * k};
    toom6Product(w, f, f, true);
    return 1;
}

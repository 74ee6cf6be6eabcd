// Greatest common divisor.
//
// Lehmer's method (Knuth, TAOCP vol. 2, §4.5.2, Algorithm L) while the
// smaller operand is long: a run of Euclidean steps is simulated on the
// leading bits and then carried out at once as a linear combination of the
// two operands, in place and in one pass over their shrinking significant
// lengths (lehmer.h). On 64-bit limbs the simulation runs on 128 bits with
// Jebelean's quotient test and cofactors below 2^63: about 62 bits of
// progress for four limb products per limb. The portable digit form
// simulates 62 bits with cofactors below 2^32. Below the threshold, one
// Euclidean step, then Stein's binary gcd (Knuth, TAOCP vol. 2, §4.5.2,
// Algorithm B); operands of two digits at most go straight to the binary
// gcd on one machine word. The first remainder brings the larger operand
// down to the size of the smaller, which the binary method, removing about
// one bit per subtraction, would otherwise take many steps to do.
//
// The plan:
// 1. u = max(x, y), v = min(x, y) (copies).
// 2. While v has at least the threshold's digits: from halfGcdDigits on, a
//    half-gcd reduction (Möller, below) that halves u and v in place;
//    otherwise, or when it finds nothing to do, a Lehmer step, or one
//    Euclidean step (u, v) = (v, u mod v) when no quotient is certain.
// 3. v = 0: the gcd is u. Otherwise (u, v) = (v, u mod v); v = 0 now: the gcd is u.
// 4. Take out 2^k, the largest power of two dividing both.
// 5. Until u = 0: make u and v odd; replace the larger by half the
//    difference (both odd, so the difference is even).
// 6. The gcd is v·2^k.
//
// Departures from the step-by-step halving: each run of factors two is
// shifted out at once, and the loop works on the digits u and v still
// occupy, which only shrink.
#include <bit>
#include <numeric>
#include <utility>

#include "digits/lehmer.h"
#include "digits/mulinternal.h"
#include "digits/tuning.h"

namespace {

// Measured with a timing loop over random operands of 2 to 10000 digits
// against the binary gcd and single Euclidean steps: Lehmer's steps win at
// every length from 2 digits (gcd 1.05 against 1.16 µs at 2 digits, 2.1
// against 5.7 µs at 8; inverse 1.8 against 2.6 µs and 3.2 against 16 µs).
// The 64-bit limb steps (zolt_bench, Gcd and InvMod) only widen the margin.
// The half-gcd, timed on random operands of 5000 to 20000 digits against
// Lehmer's steps alone, loses below about 9000 digits (15.7 against 14.4 ms
// at 6000, 31.7 against 31.0 at 9000) and wins from 10000 on (39.3 against
// 40.5 ms at 10382, 49 against 54 at 12000, 61 against 72 at 14000, 111
// against 145 at 20000). Pieces for the recursion's Lehmer steps of a third
// of the starting size did as well as any from 400 to 3500 digits.
constexpr GcdTuning kDefaultGcdTuning = {2, 2, 64, 10000};
GcdTuning gGcdTuning = kDefaultGcdTuning;

// Trailing zero bits of u, which must not be zero.
std::uint64_t trailingZeros(const digit* u) {
    std::uint64_t i = 0;
    while (u[i] == 0) ++i;
    return 32 * i + static_cast<std::uint64_t>(std::countr_zero(u[i]));
}

// 5. u, v > 0 of len digits; v stays non-zero (a difference of 0 goes to u),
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

// The 64 bits of u (len digits) from bit s up, zeros above the top.
std::uint64_t bitsFrom(const digit* u, std::uint64_t len, std::uint64_t s) {
    const std::uint64_t i = s / 32;
    const unsigned sh = static_cast<unsigned>(s % 32);
    auto at = [&](std::uint64_t j) { return j < len ? std::uint64_t{u[j]} : 0; };
    std::uint64_t lo = at(i) | at(i + 1) << 32;
    if (sh == 0) return lo;
    return lo >> sh | at(i + 2) << (64 - sh);
}

// 32-bit kernels, the portable method.

// In place over len digits: (u, v) <- (p·x − q·y, r·y − t·x) with (x, y) the
// old (u, v) or (v, u). One pass, both outputs of an index from the same two
// loads.
void applyDigits(digit* u, digit* v, bool swapped, digit p, digit q, digit r, digit t,
                 std::uint64_t len) {
    ddigit c1 = 0, n1 = 0, c2 = 0, n2 = 0;
    std::int64_t b1 = 0, b2 = 0;
    for (std::uint64_t i = 0; i < len; ++i) {
        const digit x = swapped ? v[i] : u[i], y = swapped ? u[i] : v[i];
        c1 += ddigit{p} * x;
        n1 += ddigit{q} * y;
        c2 += ddigit{r} * y;
        n2 += ddigit{t} * x;
        const std::int64_t s1 = static_cast<std::int64_t>(c1 & 0xFFFFFFFFu) -
                                static_cast<std::int64_t>(n1 & 0xFFFFFFFFu) + b1;
        const std::int64_t s2 = static_cast<std::int64_t>(c2 & 0xFFFFFFFFu) -
                                static_cast<std::int64_t>(n2 & 0xFFFFFFFFu) + b2;
        u[i] = static_cast<digit>(s1);
        v[i] = static_cast<digit>(s2);
        b1 = s1 >> 32;
        b2 = s2 >> 32;
        c1 >>= 32;
        n1 >>= 32;
        c2 >>= 32;
        n2 >>= 32;
    }
}

// In place over len digits: (x, y) <- (a·x + b·y, c·x + d·y).
void combineDigits(digit* x, digit* y, digit a, digit b, digit c, digit d, std::uint64_t len) {
    ddigit ax = 0, by = 0, cx = 0, dy = 0;
    for (std::uint64_t i = 0; i < len; ++i) {
        const digit xi = x[i], yi = y[i];
        ax += ddigit{a} * xi;
        by += ddigit{b} * yi;
        cx += ddigit{c} * xi;
        dy += ddigit{d} * yi;
        const ddigit s1 = (ax & 0xFFFFFFFFu) + (by & 0xFFFFFFFFu);
        const ddigit s2 = (cx & 0xFFFFFFFFu) + (dy & 0xFFFFFFFFu);
        x[i] = static_cast<digit>(s1);
        y[i] = static_cast<digit>(s2);
        ax = (ax >> 32) + (s1 >> 32);
        cx = (cx >> 32) + (s2 >> 32);
        by >>= 32;
        dy >>= 32;
    }
}

// Algorithm L, steps L1 to L3, with û and v̂ the 62 bits of u and v below
// u's top bit (so û + A and the other sums fit a signed 64-bit integer).
// The cofactors are kept as magnitudes; their signs alternate with the step
// count. A step is also refused when its quotient or cofactors would reach
// 2^32, so that the combination runs on single digits.
bool lehmerMatrix32(LehmerMatrix& mat, const digit* u, const digit* v, std::uint64_t len) {
    const std::uint64_t bits = mpBitLen(u, len), s = bits > 62 ? bits - 62 : 0;
    std::int64_t uh = static_cast<std::int64_t>(bitsFrom(u, len, s));
    std::int64_t vh = static_cast<std::int64_t>(bitsFrom(v, len, s));
    std::uint64_t a = 1, b = 0, c = 0, d = 1, steps = 0;
    constexpr std::uint64_t kLimit = std::uint64_t{1} << 32;
    for (;;) {
        // Signed cofactors: even steps (a, −b; −c, d), odd steps (−a, b; c, −d).
        const bool odd = steps & 1;
        const std::int64_t A = odd ? -static_cast<std::int64_t>(a) : static_cast<std::int64_t>(a);
        const std::int64_t B = odd ? static_cast<std::int64_t>(b) : -static_cast<std::int64_t>(b);
        const std::int64_t C = odd ? static_cast<std::int64_t>(c) : -static_cast<std::int64_t>(c);
        const std::int64_t D = odd ? -static_cast<std::int64_t>(d) : static_cast<std::int64_t>(d);
        if (vh + C <= 0 || vh + D <= 0) break;
        const std::int64_t q = (uh + A) / (vh + C);
        if (q != (uh + B) / (vh + D)) break;
        const std::uint64_t uq = static_cast<std::uint64_t>(q);
        if (uq >= kLimit) break;
        const std::uint64_t nc = a + uq * c, nd = b + uq * d;
        if (nc >= kLimit || nd >= kLimit) break;
        a = c;
        b = d;
        c = nc;
        d = nd;
        const std::int64_t t = uh - q * vh;
        uh = vh;
        vh = t;
        ++steps;
    }
    mat = {a, b, c, d, steps};
    return steps != 0;
}

#ifdef ZOLT_LIMB64
using u128 = unsigned __int128;

// The 128 bits of u (len digits) from bit s up, zeros above the top.
u128 bits128From(const digit* u, std::uint64_t len, std::uint64_t s) {
    return u128{bitsFrom(u, len, s + 64)} << 64 | bitsFrom(u, len, s);
}

// The same simulation on û, v̂ = the 128 bits of u and v from u's top bit
// down, with Jebelean's test ("A criterion for the equivalence of two
// quotient sequences", 1993) in place of Knuth's two divisions. With
// U = u/2^s = û + ε, V = v/2^s = v̂ + ε' (0 <= ε, ε' < 1), the remainder
// r(j) = x(j)·U + y(j)·V is r̂(j) = x(j)·û + y(j)·v̂ plus an error above
// −|the negative one of x(j), y(j)|. The quotient q of r̂(j−2)/r̂(j−1) is
// the true one when 0 <= r(j) < r(j−1) for every ε, ε', which holds when
//   j even (x(j) > 0 > y(j)):  r̂(j) >= |y(j)|, r̂(j−1) − r̂(j) >= |x(j−1)| + |x(j)|
//   j odd  (x(j) < 0 < y(j)):  r̂(j) >= |x(j)|, r̂(j−1) − r̂(j) >= |y(j−1)| + |y(j)|.
// Only one division a step, and most quotients (1, 2, 3) come from
// subtractions. The test stops the run near 64 bits of û, where the
// cofactors reach 2^63, the limit of the limb kernels below.
//
// With floorBits > 0 the run also stops before a remainder could fall below
// 2^floorBits: the true remainder exceeds 2^s·(r̂(j) − max(|x(j)|, |y(j)|)),
// so r̂(j) must stay at least that maximum above 2^(floorBits − s). The
// half-gcd's reductions keep both values at or above such a bound.
bool lehmerMatrix64(LehmerMatrix& mat, const digit* u, const digit* v, std::uint64_t len,
                    std::uint64_t floorBits = 0) {
    const std::uint64_t bits = mpBitLen(u, len), s = bits > 128 ? bits - 128 : 0;
    u128 floor = 0;
    if (floorBits) {
        if (floorBits >= s + 127) {
            mat = {1, 0, 0, 1, 0};
            return false;
        }
        floor = floorBits > s ? u128{1} << (floorBits - s) : 1;
    }
    u128 r0 = bits128From(u, len, s), r1 = bits128From(v, len, s);
    std::uint64_t a0 = 1, b0 = 0, a1 = 0, b1 = 1, steps = 0;
    while (r1 != 0) {
        u128 q = 1, r2 = r0 - r1;
        if (r2 >= r1) {
            r2 -= r1;
            q = 2;
            if (r2 >= r1) {
                r2 -= r1;
                q = 3;
                if (r2 >= r1) {
                    q = r0 / r1;
                    r2 = r0 - q * r1;
                }
            }
        }
        if (q >> 63) break;
        // q, a1, b1 < 2^63 and a0, b0 < 2^63: no 128-bit overflow.
        const u128 a2 = a0 + q * a1, b2 = b0 + q * b1;
        if ((a2 >> 63) || (b2 >> 63)) break;
        const bool even = (steps & 1) == 0;  // the index j = steps + 2
        const u128 neg = even ? b2 : a2;
        const u128 gap = even ? u128{a1} + a2 : u128{b1} + b2;
        if (r2 < neg || r1 - r2 < gap) break;
        if (floor && r2 < floor + (a2 > b2 ? a2 : b2)) break;
        a0 = a1;
        b0 = b1;
        a1 = static_cast<std::uint64_t>(a2);
        b1 = static_cast<std::uint64_t>(b2);
        r0 = r1;
        r1 = r2;
        ++steps;
    }
    mat = {a0, b0, a1, b1, steps};
    return steps != 0;
}

// The limb forms of applyDigits and combineDigits, over m limbs. The
// cofactors are below 2^63, so p·x − q·y plus a carry fits a signed 128-bit
// integer and a·x + b·y plus a carry an unsigned one: one carry limb per
// output. The signed sums are formed modulo 2^128 in unsigned arithmetic
// and their carries sign-extended, and the two arrays are distinct: with
// that the compiler keeps both carry chains in registers (the signed
// 128-bit form spilled one of them to the stack, a store and a reload in
// every iteration's dependency chain).
template <bool swapped>
void applyLimbsT(digit* __restrict u, digit* __restrict v, mpLimb p, mpLimb q, mpLimb r,
                 mpLimb t, std::uint64_t m) {
    mpDlimb c1 = 0, c2 = 0;
    for (std::uint64_t i = 0; i < m; ++i) {
        const mpLimb x = mpLoadLimb((swapped ? v : u) + 2 * i);
        const mpLimb y = mpLoadLimb((swapped ? u : v) + 2 * i);
        const mpDlimb s1 = mpDlimb{p} * x - mpDlimb{q} * y + c1;
        const mpDlimb s2 = mpDlimb{r} * y - mpDlimb{t} * x + c2;
        mpStoreLimb(u + 2 * i, static_cast<mpLimb>(s1));
        mpStoreLimb(v + 2 * i, static_cast<mpLimb>(s2));
        c1 = static_cast<mpDlimb>(static_cast<__int128>(s1) >> 64);
        c2 = static_cast<mpDlimb>(static_cast<__int128>(s2) >> 64);
    }
}

void applyLimbs(digit* u, digit* v, bool swapped, mpLimb p, mpLimb q, mpLimb r, mpLimb t,
                std::uint64_t m) {
    if (swapped)
        applyLimbsT<true>(u, v, p, q, r, t, m);
    else
        applyLimbsT<false>(u, v, p, q, r, t, m);
}

void combineLimbs(digit* x, digit* y, mpLimb a, mpLimb b, mpLimb c, mpLimb d, std::uint64_t m) {
    mpLimb c1 = 0, c2 = 0;
    for (std::uint64_t i = 0; i < m; ++i) {
        const mpLimb xi = mpLoadLimb(x + 2 * i), yi = mpLoadLimb(y + 2 * i);
        const mpDlimb s1 = mpDlimb{a} * xi + mpDlimb{b} * yi + c1;
        const mpDlimb s2 = mpDlimb{c} * xi + mpDlimb{d} * yi + c2;
        mpStoreLimb(x + 2 * i, static_cast<mpLimb>(s1));
        mpStoreLimb(y + 2 * i, static_cast<mpLimb>(s2));
        c1 = static_cast<mpLimb>(s1 >> 64);
        c2 = static_cast<mpLimb>(s2 >> 64);
    }
}
#endif

}  // namespace

GcdTuning gcdTuning() {
    return gGcdTuning;
}
void setGcdTuning(const GcdTuning& t) {
    gGcdTuning = t;
}
GcdTuning defaultGcdTuning() {
    return kDefaultGcdTuning;
}

unsigned lehmerLimbBits(unsigned requested) {
#ifdef ZOLT_LIMB64
    return requested == 64 ? 64 : 32;
#else
    (void)requested;
    return 32;
#endif
}

bool lehmerMatrix(LehmerMatrix& mat, const digit* u, const digit* v, std::uint64_t len,
                  unsigned limbBits) {
#ifdef ZOLT_LIMB64
    if (limbBits == 64) return lehmerMatrix64(mat, u, v, len);
#endif
    (void)limbBits;
    return lehmerMatrix32(mat, u, v, len);
}

void lehmerApply(digit* u, digit* v, const LehmerMatrix& mat, std::uint64_t len,
                 unsigned limbBits) {
    const bool odd = mat.steps & 1;
    const std::uint64_t p = odd ? mat.b : mat.a, q = odd ? mat.a : mat.b;
    const std::uint64_t r = odd ? mat.c : mat.d, t = odd ? mat.d : mat.c;
#ifdef ZOLT_LIMB64
    if (limbBits == 64) return applyLimbs(u, v, odd, p, q, r, t, (len + 1) / 2);
#endif
    (void)limbBits;
    applyDigits(u, v, odd, static_cast<digit>(p), static_cast<digit>(q), static_cast<digit>(r),
                static_cast<digit>(t), len);
}

void lehmerCombine(digit* x, digit* y, const LehmerMatrix& mat, std::uint64_t len,
                   unsigned limbBits) {
#ifdef ZOLT_LIMB64
    if (limbBits == 64) return combineLimbs(x, y, mat.a, mat.b, mat.c, mat.d, (len + 1) / 2);
#endif
    (void)limbBits;
    combineDigits(x, y, static_cast<digit>(mat.a), static_cast<digit>(mat.b),
                  static_cast<digit>(mat.c), static_cast<digit>(mat.d), len);
}

// ---- Half-gcd ---------------------------------------------------------------
//
// Möller's subquadratic reduction ("On Schönhage's algorithm and subquadratic
// integer gcd computation", 2008). For a, b below 2^(32n) and s = ⌊n/2⌋ + 1
// digits it finds a non-negative matrix M of determinant ±1 and the pair
// (α; β) = M⁻¹(a; b) with α, β >= 2^(32s) and |α − β| < 2^(32s): the end of
// the subtractive Euclidean sequence that keeps both values at or above
// 2^(32s). Each step takes the largest multiple of the smaller value off
// the larger that leaves it at or above 2^(32s); these are Euclid's steps
// while the remainders stay above the bound, then one partial quotient. The
// entries of M stay below 2^(32(n − s)).
//
// Splitting a = 2^(32p)·A + a₀ (and b alike) with A, B below 2^(32N), a
// reduction (A'; B') = M⁻¹(A; B) with respect to S = ⌊N/2⌋ + 1 carries over:
// M⁻¹(a; b) = 2^(32p)·(A'; B') + M⁻¹(a₀; b₀), the correction below
// 2^(32(p + N − S)), so both values stay at or above 2^(32(p + S − 1)) and
// so above 2^(32s) whenever p + S − 1 >= s. The recursion takes p = s
// (three quarters of the digits left), a few Euclidean steps, then p chosen
// so that p + S − 1 = s (about s + 1 digits left, one digit of steps to
// finish). Below the threshold the steps are Lehmer's, stopped short of the
// bound. The determinant ±1 keeps the gcd; the bound keeps every value
// formed from a lower level's matrix non-negative, and makes each level
// halve its operands.
namespace {

constexpr digit kOne = 1;

// A cofactor matrix e = (m00, m01; m10, m11), each entry cap digits kept
// clear above len, with the sign of its determinant.
struct CofactorMatrix {
    std::uint64_t cap, len = 1;
    mpScratch store;
    digit* e[4];
    bool negative = false;
    explicit CofactorMatrix(std::uint64_t c) : cap(c + (c & 1)), store(4 * cap) {
        for (int i = 0; i < 4; ++i) e[i] = store + i * cap;
        e[0][0] = e[3][0] = 1;
    }
    void refreshLen(std::uint64_t bound) {
        len = 1;
        for (digit* x : e) {
            const std::uint64_t l = mpSigDigits(x, bound);
            if (l > len) len = l;
        }
    }
};

// m ← m·(1, q; 0, 1) after a -= q·b (aLarger), else m·(1, 0; q, 1).
void mulQuotient(CofactorMatrix& m, const digit* q, std::uint64_t ql, bool aLarger) {
    mpScratch t(m.len + ql);
    for (int row = 0; row < 2; ++row) {
        digit* from = m.e[2 * row + (aLarger ? 0 : 1)];
        digit* to = m.e[2 * row + (aLarger ? 1 : 0)];
        mpMulUnbalanced(t, from, m.len, q, ql);
        mpAddInto(to, m.cap, t, mpSigDigits(t, m.len + ql));
    }
    m.refreshLen(m.len + ql + 1 < m.cap ? m.len + ql + 1 : m.cap);
}

// m ← m·L for a Lehmer step on (u, v) = (a, b) (aLarger) or (b, a): by
// lehmer.h (u; v) = (d, b; c, a)(u'; v').
void mulLehmer(CofactorMatrix& m, const LehmerMatrix& mat, bool aLarger, unsigned limbBits) {
    const LehmerMatrix l = aLarger ? LehmerMatrix{mat.d, mat.c, mat.b, mat.a, mat.steps} : mat;
    std::uint64_t len = m.len + 3;
    if (len + 1 > m.cap) len = m.cap - 1;
    for (int row = 0; row < 2; ++row) lehmerCombine(m.e[2 * row], m.e[2 * row + 1], l, len, limbBits);
    if (mat.steps & 1) m.negative = !m.negative;
    m.refreshLen(len);
}

// m ← m·k.
void mulMatrix(CofactorMatrix& m, const CofactorMatrix& k) {
    const std::uint64_t pl = m.len + k.len;
    mpScratch prod(pl), sum(4 * (pl + 1));
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            digit* out = sum + (2 * i + j) * (pl + 1);
            mpMulUnbalanced(prod, m.e[2 * i], m.len, k.e[j], k.len);
            mpCopy(out, prod, pl);
            mpMulUnbalanced(prod, m.e[2 * i + 1], m.len, k.e[2 + j], k.len);
            out[pl] = mpAdd(out, out, prod, pl);
        }
    const std::uint64_t keep = pl + 1 < m.cap ? pl + 1 : m.cap;
    for (int i = 0; i < 4; ++i) {
        mpClear(m.e[i], m.len);
        mpCopy(m.e[i], sum + i * (pl + 1), keep);
    }
    m.negative = m.negative != k.negative;
    m.refreshLen(keep);
}

// (a; b) of n digits (and a zero digit above) whose digits from p up were
// reduced by k in place: the low digits take k⁻¹ = ±(m11, −m01; −m10, m00),
// each new value formed as a sum before the difference, which the
// reduction keeps non-negative.
void applyLow(digit* a, digit* b, std::uint64_t p, std::uint64_t n, const CofactorMatrix& k) {
    const std::uint64_t w = p + k.len;
    mpScratch t(4 * w);
    digit *p11a = t, *p01b = t + w, *p00b = t + 2 * w, *p10a = t + 3 * w;
    mpMulUnbalanced(p11a, a, p, k.e[3], k.len);
    mpMulUnbalanced(p01b, b, p, k.e[1], k.len);
    mpMulUnbalanced(p00b, b, p, k.e[0], k.len);
    mpMulUnbalanced(p10a, a, p, k.e[2], k.len);
    mpClear(a, p);
    mpClear(b, p);
    const digit* xa = k.negative ? p01b : p11a;
    const digit* ya = k.negative ? p11a : p01b;
    const digit* xb = k.negative ? p10a : p00b;
    const digit* yb = k.negative ? p00b : p10a;
    mpAddInto(a, n + 1, xa, mpSigDigits(xa, w));
    mpSubFrom(a, n + 1, ya, mpSigDigits(ya, w));
    mpAddInto(b, n + 1, xb, mpSigDigits(xb, w));
    mpSubFrom(b, n + 1, yb, mpSigDigits(yb, w));
}

// One step of the reduction of (a, b) (n digits and a zero digit above, both
// >= 2^(32s)) with respect to s: Lehmer's where allowed and possible, else the
// largest multiple of the smaller taken off the larger. False, and nothing
// done, when |a − b| < 2^(32s) already.
bool reduceStep(digit* a, digit* b, std::uint64_t n, std::uint64_t s, CofactorMatrix* m,
                unsigned limbBits, bool lehmer) {
    const std::uint64_t la = mpSigDigits(a, n), lb = mpSigDigits(b, n);
    const std::uint64_t l = la > lb ? la : lb;
    const bool aLarger = mpCmp(a, b, l) >= 0;
    digit *u = aLarger ? a : b, *v = aLarger ? b : a;
    const std::uint64_t lu = aLarger ? la : lb, lv = aLarger ? lb : la;
    // u − v >= 2^(32(lu−1)) >= 2^(32s) when the top digits tell; else the
    // difference itself.
    if (lu <= s + 1 || (lv + 1 >= lu && u[lu - 1] - (lv == lu ? v[lu - 1] : 0) < 2)) {
        mpScratch t(lu);
        mpSub(t, u, v, lu);
        if (mpSigDigits(t, lu) <= s) return false;
    }
#ifdef ZOLT_LIMB64
    if (lehmer && limbBits == 64) {
        LehmerMatrix mat;
        if (lehmerMatrix64(mat, u, v, lu, 32 * s)) {
            lehmerApply(u, v, mat, lu, limbBits);
            if (m) mulLehmer(*m, mat, aLarger, limbBits);
            return true;
        }
    }
#else
    (void)lehmer;
#endif
    (void)limbBits;
    // u − 2^(32s) = q·v + r, u ← r + 2^(32s).
    mpScratch t(lu), q(lu), r(lu);
    mpCopy(t, u, lu);
    mpSubFrom(t + s, lu - s, &kOne, 1);
    mpDivMod(q, r, t, lu, v, lv);
    mpClear(u, lu);
    mpCopy(u, r, lv);
    mpAddInto(u + s, lu - s, &kOne, 1);
    if (m) mulQuotient(*m, q, mpSigDigits(q, lu), aLarger);
    return true;
}

struct HalfGcdParams {
    std::uint64_t threshold;
    unsigned limbBits;
};

// The reduction of (a, b), below 2^(32n) each, in place; a[n] and b[n] must
// exist and be zero. m, when given, is the identity with at least n + 8 digits
// an entry and receives M. False when no step was possible.
bool halfGcd(digit* a, digit* b, std::uint64_t n, CofactorMatrix* m, const HalfGcdParams& hp) {
    const std::uint64_t s = n / 2 + 1;
    if (mpSigDigits(a, n) <= s || mpSigDigits(b, n) <= s) return false;
    bool any = false;
    if (n >= hp.threshold) {
        mpCheckInterrupt();
        // The top n − s digits: three quarters of the digits remain.
        {
            CofactorMatrix m1(n - s + 8);
            if (halfGcd(a + s, b + s, n - s, &m1, hp)) {
                applyLow(a, b, s, n, m1);
                if (m) mulMatrix(*m, m1);
                any = true;
            }
        }
        // Euclidean steps until both fit in three quarters of the digits.
        const std::uint64_t bound = n - n / 4 + 1;
        for (;;) {
            const std::uint64_t la = mpSigDigits(a, n), lb = mpSigDigits(b, n);
            if ((la > lb ? la : lb) <= bound) break;
            if (!reduceStep(a, b, n, s, m, hp.limbBits, false)) return any;
            any = true;
        }
        // The top n2 − p digits with p + S − 1 = s.
        const std::uint64_t la = mpSigDigits(a, n), lb = mpSigDigits(b, n);
        const std::uint64_t n2 = la > lb ? la : lb, p = 2 * s + 1 - n2;
        if (n2 > p + 2) {
            CofactorMatrix m2(n2 - p + 8);
            if (halfGcd(a + p, b + p, n2 - p, &m2, hp)) {
                applyLow(a, b, p, n, m2);
                if (m) mulMatrix(*m, m2);
                any = true;
            }
        }
    }
    while (reduceStep(a, b, n, s, m, hp.limbBits, true)) any = true;
    return any;
}

}  // namespace

// w may be x or y: both are copied before w is written.
void mpGcd(digit* w, const digit* x, const digit* y, std::uint64_t n) {
    // 1. The arrays have an even number of digits, so that the limb kernels
    // of the Lehmer steps may read the (zero) digit above an odd length, and
    // at least one zero digit above n, where the half-gcd's sums may carry
    // before their differences bring them back.
    const std::uint64_t nn = n + 2 + (n & 1);
    mpScratch su(nn), sv(nn), sr(nn);
    digit *u = su, *v = sv, *r = sr;
    mpCopy(u, x, n);
    mpCopy(v, y, n);
    if (mpCmp(u, v, n) < 0) std::swap(u, v);
    const std::uint64_t top = mpSigDigits(u, n);
    if (top <= 2) {
        // Both fit a double digit: the binary method on one machine word.
        const std::uint64_t g = std::gcd(bitsFrom(u, top, 0), bitsFrom(v, top, 0));
        mpClear(w, n);
        for (std::uint64_t i = 0; i < top; ++i) w[i] = static_cast<digit>(g >> (32 * i));
        return;
    }

    // 2. The arrays are clear above top, the length of u now; every step
    // writes the len digits of the new u and v in place (the values only
    // shrink), a division step the vl digits of the remainder.
    const unsigned limbBits = lehmerLimbBits(gGcdTuning.limbBits);
    const std::uint64_t threshold = gGcdTuning.lehmerGcdDigits < 2 ? 2 : gGcdTuning.lehmerGcdDigits;
    // The recursion hands Lehmer's steps pieces of a third of the size at
    // which it starts: below that its products cost more than they save.
    const std::uint64_t halfGcdFrom = gGcdTuning.halfGcdDigits < 8 ? 8 : gGcdTuning.halfGcdDigits;
    const HalfGcdParams hp = {halfGcdFrom / 3 < 8 ? 8 : halfGcdFrom / 3, limbBits};
    for (std::uint64_t len = top;;) {
        mpCheckInterrupt();
        len = mpSigDigits(u, len);
        const std::uint64_t vl = mpSigDigits(v, len);
        if (vl < threshold) break;
        if (vl >= halfGcdFrom && halfGcd(u, v, len, nullptr, hp)) {
            if (mpCmp(u, v, len) < 0) std::swap(u, v);
            continue;
        }
        LehmerMatrix mat;
        if (lehmerMatrix(mat, u, v, len, limbBits)) {
            lehmerApply(u, v, mat, len, limbBits);
        } else {
            mpMod(r, u, len, v, vl);
            mpClear(r + vl, top - vl);
            std::swap(u, v);
            std::swap(v, r);
        }
    }

    // 3.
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

    // 4. v < u, so both fit in the significant digits of u; the digits above
    // stay zero through every shift and subtraction below.
    const std::uint64_t len = mpSigDigits(u, n);
    const std::uint64_t tu = trailingZeros(u), tv = trailingZeros(v);
    const std::uint64_t k = tu < tv ? tu : tv;
    mpShr(u, u, k, len);
    mpShr(v, v, k, len);

    // 5. and 6.
    binaryGcd(u, v, len);
    mpShl(w, v, k, n);
}

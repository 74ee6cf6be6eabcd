// Lehmer's multi-step reductions (lehmer.h): the simulations on the leading
// bits and the combinations over the full operands, for the gcd (gcd.cpp)
// and the modular inverse (modular.cpp).
#include "digits/lehmer.h"

#include "digits/mulinternal.h"

namespace {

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
bool lehmerMatrix32(lehmerSteps& mat, const digit* u, const digit* v, std::uint64_t len) {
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
using u128 = mpDlimb;

// The 128 bits of u (len digits) from bit s up, zeros above the top.
u128 bits128From(const digit* u, std::uint64_t len, std::uint64_t s) {
    return u128{bitsFrom(u, len, s + 64)} << 64 | bitsFrom(u, len, s);
}

// ⌊r0/r1⌋ and r2 = r0 mod r1 for r0 >= r1 > 0: the quotients 1, 2 and 3,
// most of them, by subtraction, the others by large(r0, r1, r2).
template <class T, class Large>
T quotient(T r0, T r1, T& r2, Large large) {
    T q = 1;
    r2 = r0 - r1;
    if (r2 >= r1) {
        r2 -= r1;
        q = 2;
        if (r2 >= r1) {
            r2 -= r1;
            q = 3;
            if (r2 >= r1) q = large(r0, r1, r2);
        }
    }
    return q;
}

// ⌊r0/r1⌋ >= 4 and r2 = r0 mod r1. Where both fit a word, by one hardware
// division; otherwise from the quotient of their double-precision values,
// which is within one of the true quotient while it is below 2^48 (each
// value carries a relative error of at most 2^−52, the quotient three such):
// one less is taken, so that the product cannot exceed r0, and at most two
// subtractions finish it. Larger quotients (the first step of operands of
// unequal lengths) take the 128-bit division.
u128 largeQuotient(u128 r0, u128 r1, u128& r2) {
    if ((r0 >> 64) == 0) {
        const std::uint64_t a = static_cast<std::uint64_t>(r0), b = static_cast<std::uint64_t>(r1);
        r2 = a % b;
        return a / b;
    }
    auto toDouble = [](u128 x) {
        return static_cast<double>(static_cast<std::uint64_t>(x >> 64)) * 0x1p64 +
               static_cast<double>(static_cast<std::uint64_t>(x));
    };
    const double qd = toDouble(r0) / toDouble(r1);
    if (qd >= 0x1p48) {
        const u128 q = r0 / r1;
        r2 = r0 - q * r1;
        return q;
    }
    std::uint64_t q = static_cast<std::uint64_t>(qd) - 1;
    r2 = r0 - u128{q} * r1;
    while (r2 >= r1) {
        r2 -= r1;
        ++q;
    }
    return q;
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
bool lehmerMatrix64(lehmerSteps& mat, const digit* u, const digit* v, std::uint64_t len,
                    std::uint64_t floorBits) {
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
        u128 r2;
        const u128 q = quotient(r0, r1, r2, largeQuotient);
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

// Two-stage simulation on words (Lehmer's steps in the style of a double-digit
// gcd): most of the work of lehmerMatrix64 at a fraction of its cost, since
// every step runs on 64-bit values with cofactors below 2^32 and the
// quotient of each step comes from subtractions (1, 2, 3) or one hardware
// division of words.
//
// Stage 1 runs on the top 64 bits of the 128-bit parts û, v̂ (truncations,
// so Jebelean's test above applies as it is) with cofactors below 2^32,
// about 30 bits of progress. The stage's remainders are then formed from û
// and v̂ in 128-bit arithmetic: their true values (in units of 2^s) differ
// from these by less than the cofactors, 2^32. Stage 2 runs on the top 64
// bits of those, cut at least 34 bits down, so that each carries an error
// in (−1/4, 5/4) units, and a remainder r(j) = x·U + y·V an error below
// 5/4·(|x| + |y|) = 5/4·S(j). Its test is therefore the wider
//   r̂(j) >= 2·S(j),   r̂(j−1) − r̂(j) >= 2·(S(j−1) + S(j)),
// which again gives 0 <= r(j) < r(j−1): each quotient is the true one.
// Its cofactors are held so that the product of the two stages' matrices
// stays below 2^63, the limit of the limb kernels. A floor is kept as in
// lehmerMatrix64, against each stage's error bound. When stage 1 finds no
// step, the 128-bit simulation does the work.

// The cofactor magnitudes of a run: (a0, b0) of the first remainder, (a1,
// b1) of the second; steps taken.
struct wordRun {
    std::uint64_t a0 = 1, b0 = 0, a1 = 0, b1 = 1, steps = 0;
};

// Euclid's steps on r0 > r1 (words) while the test holds (wide: stage 2's),
// every quotient and cofactor stays below limit (<= 2^32) and, with floor
// > 0, each remainder stays at least floor above its error bound.
template <bool wide>
wordRun wordSteps(std::uint64_t r0, std::uint64_t r1, std::uint64_t limit, std::uint64_t floor) {
    wordRun w;
    while (r1 != 0) {
        std::uint64_t r2;
        const std::uint64_t q =
            quotient(r0, r1, r2, [](std::uint64_t a, std::uint64_t b, std::uint64_t& r) {
                r = a % b;
                return a / b;
            });
        if (q >= limit) break;
        const std::uint64_t a2 = w.a0 + q * w.a1, b2 = w.b0 + q * w.b1;
        if (a2 >= limit || b2 >= limit) break;
        if (wide) {
            const std::uint64_t s1 = w.a1 + w.b1, s2 = a2 + b2;
            if (r2 < 2 * s2 || r1 - r2 < 2 * (s1 + s2)) break;
            if (floor && r2 < floor + 2 * s2) break;
        } else {
            const bool even = (w.steps & 1) == 0;  // the index j = steps + 2
            const std::uint64_t neg = even ? b2 : a2;
            const std::uint64_t gap = even ? w.a1 + a2 : w.b1 + b2;
            if (r2 < neg || r1 - r2 < gap) break;
            if (floor && r2 < floor + (a2 > b2 ? a2 : b2)) break;
        }
        w.a0 = w.a1;
        w.b0 = w.b1;
        w.a1 = a2;
        w.b1 = b2;
        r0 = r1;
        r1 = r2;
        ++w.steps;
    }
    return w;
}

unsigned bitLen128(u128 x) {
    const std::uint64_t hi = static_cast<std::uint64_t>(x >> 64);
    if (hi) return 128 - static_cast<unsigned>(__builtin_clzll(hi));
    const std::uint64_t lo = static_cast<std::uint64_t>(x);
    return lo ? 64 - static_cast<unsigned>(__builtin_clzll(lo)) : 0;
}

// The floor of a stage whose values are the true ones cut by shift bits:
// 0 for none, 2^(floorBits − shift) or 1; false when the bound lies at or
// above the stage's 64 bits.
bool stageFloor(std::uint64_t floorBits, std::uint64_t shift, std::uint64_t& floor) {
    floor = 0;
    if (floorBits == 0) return true;
    if (floorBits >= shift + 63) return false;
    floor = floorBits > shift ? std::uint64_t{1} << (floorBits - shift) : 1;
    return true;
}

bool lehmerMatrixWords(lehmerSteps& mat, const digit* u, const digit* v, std::uint64_t len,
                       std::uint64_t floorBits) {
    const std::uint64_t bits = mpBitLen(u, len), s = bits > 128 ? bits - 128 : 0;
    const u128 uh = bits128From(u, len, s), vh = bits128From(v, len, s);
    const unsigned top = bitLen128(uh), sh1 = top > 64 ? top - 64 : 0;
    std::uint64_t floor1 = 0;
    wordRun w1;
    const bool stage1 = stageFloor(floorBits, s + sh1, floor1);
    // Cut from longer operands, stage 1 stops before its remainders fall
    // below 2^98 in units of 2^s (2^34 in its own), so that stage 2 may always
    // start: left to the test alone it ends near 2^96, and about half the
    // runs fell short of the 98 bits stage 2 needs, taking 30 bits a step
    // instead of 60.
    constexpr std::uint64_t kStage2Room = std::uint64_t{1} << 34;
    if (s > 0 && floor1 < kStage2Room) floor1 = kStage2Room;
    if (stage1)
        w1 =
            wordSteps<false>(static_cast<std::uint64_t>(uh >> sh1),
                             static_cast<std::uint64_t>(vh >> sh1), std::uint64_t{1} << 32, floor1);
    if (w1.steps == 0) return lehmerMatrix64(mat, u, v, len, floorBits);
    // The remainders after stage 1, from the 128-bit parts: even step counts
    // give (a·û − b·v̂, d·v̂ − c·û), odd ones the negations; their true values
    // are positive and below 2^128, so wrapping arithmetic is exact.
    const bool odd1 = w1.steps & 1;
    u128 c0 = u128{w1.a0} * uh - u128{w1.b0} * vh;
    u128 c1 = u128{w1.b1} * vh - u128{w1.a1} * uh;
    if (odd1) {
        c0 = -c0;
        c1 = -c1;
    }
    const unsigned top2 = bitLen128(c0), t = top2 > 64 ? top2 - 64 : 0;
    wordRun w2;
    std::uint64_t floor2 = 0;
    if (c1 != 0 && (s == 0 || t >= 34) && stageFloor(floorBits, s + t, floor2)) {
        std::uint64_t m1 = w1.a1 > w1.b1 ? w1.a1 : w1.b1;
        std::uint64_t limit = (std::uint64_t{1} << 62) / (m1 + 1);
        if (limit > (std::uint64_t{1} << 32)) limit = std::uint64_t{1} << 32;
        w2 = wordSteps<true>(static_cast<std::uint64_t>(c0 >> t),
                             static_cast<std::uint64_t>(c1 >> t), limit, floor2);
    }
    // The product of the signed matrices (−1)^k·(a, −b; −c, d) of the two
    // stages, stage 2's on the left, in magnitudes.
    mat.a = w2.a0 * w1.a0 + w2.b0 * w1.a1;
    mat.b = w2.a0 * w1.b0 + w2.b0 * w1.b1;
    mat.c = w2.a1 * w1.a0 + w2.b1 * w1.a1;
    mat.d = w2.a1 * w1.b0 + w2.b1 * w1.b1;
    mat.steps = w1.steps + w2.steps;
    return true;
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
void applyLimbsT(digit* __restrict u, digit* __restrict v, mpLimb p, mpLimb q, mpLimb r, mpLimb t,
                 std::uint64_t m) {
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

unsigned lehmerLimbBits(unsigned requested) {
#ifdef ZOLT_LIMB64
    return requested == 64 ? 64 : 32;
#else
    (void)requested;
    return 32;
#endif
}

bool lehmerMatrix(lehmerSteps& mat, const digit* u, const digit* v, std::uint64_t len,
                  unsigned limbBits, std::uint64_t floorBits) {
#ifdef ZOLT_LIMB64
    if (limbBits == 64) return lehmerMatrixWords(mat, u, v, len, floorBits);
#endif
    (void)limbBits;
    if (floorBits) {
        mat = {1, 0, 0, 1, 0};
        return false;
    }
    return lehmerMatrix32(mat, u, v, len);
}

void lehmerApply(digit* u, digit* v, const lehmerSteps& mat, std::uint64_t len, unsigned limbBits) {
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

void lehmerCombine(digit* x, digit* y, const lehmerSteps& mat, std::uint64_t len,
                   unsigned limbBits) {
#ifdef ZOLT_LIMB64
    if (limbBits == 64) return combineLimbs(x, y, mat.a, mat.b, mat.c, mat.d, (len + 1) / 2);
#endif
    (void)limbBits;
    combineDigits(x, y, static_cast<digit>(mat.a), static_cast<digit>(mat.b),
                  static_cast<digit>(mat.c), static_cast<digit>(mat.d), len);
}

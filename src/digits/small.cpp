// Operations of a digit array with a single digit.
//
// Division and remainder by one digit d work on 64-bit limbs (two digits)
// where the compiler has a 128-bit product. The quotient divides limb by
// limb by the precomputed reciprocal of the normalised divisor d·2^s (the
// 2/1 division of Möller and Granlund, "Improved division by invariant
// integers", 2011, Algorithm 4): a product and a few additions per limb in
// place of two hardware divisions. The remainder needs no quotient and no
// division in its loop at all: with b_k = B^k mod d (B = 2^64), eight limbs
// L7..L0 below a partial value H·B + L fold into
//     H·b9 + L·b8 + L7·b7 + ... + L1·b1 + L0  (< 2^100, as d < 2^32),
// which is again H·B + L with H < 2^36, and only the end reduces mod d.
// Products of the eight limbs are independent of one another, so the loop
// runs at the rate of the multiplier rather than at a division's latency.
// Short arrays keep one hardware division per digit, which needs no set-up.
#include <bit>

#include "digits/digits.h"
#include "digits/kernels.h"
#include "digits/mulinternal.h"
#include "digits/tuning.h"

namespace {

// Measured on this machine (AMD EPYC, whose hardware division takes about
// 2 ns a digit) with the timing loop of zolt_bench over 2 to 1039 digits,
//   build/bench/zolt_bench --benchmark_filter='BM_(Div|Mod)Small'
// and checked at 10^2 to 10^7 decimal digits against GMP with
//   build/bench/side/zolt_side --filter '^(div1|mod1)/'
// Quotient: the per-digit division wins up to 32 digits (76 ns against 89 for
// one chain and 85 for two), both limb methods from about 40 (48 digits: 135,
// 129, 101 ns; 1039 digits: 4.6, 2.4, 1.5 us), the two chains from the
// moment the limbs win at all. Remainder: the fold ties at 12 digits (26 ns)
// and wins from 16 (43 against 39 ns; 32 digits: 88 against 34; 1039
// digits: 4.6 us against 0.33). A machine with a slower divider would cross
// lower.
// Repeat with `build/bench/zolt_calibrate --filter shortdiv.` (make calibrate: all).
constexpr std::uint64_t kReciprocalDigits = 40;
constexpr std::uint64_t kFoldDigits = 12;
constexpr std::uint64_t kSplitDigits = 40;

constexpr shortDivTuning kDefaultTuning = {kReciprocalDigits, kFoldDigits, kSplitDigits, 64};
shortDivTuning tuning = kDefaultTuning;

// One hardware division per digit: (r, u[i]) / d with r < d, so the
// quotient digit always fits. Writes q unless it is null.
digit divDigits(digit* q, const digit* u, digit d, std::uint64_t n) {
    ddigit r = 0;
    for (std::uint64_t i = n; i-- > 0;) {
        ddigit t = (r << 32) | u[i];
        if (q != nullptr) q[i] = static_cast<digit>(t / d);
        r = t % d;
    }
    return static_cast<digit>(r);
}

#ifdef ZOLT_LIMB64

// ⌊(B² − 1)/(d·2^s)⌋ − B, the reciprocal of the normalised divisor d·2^s
// (d < 2^32, s >= 32 its leading zeros in a limb). ⌊⌊x/2^s⌋/d⌋ = ⌊x/(d·2^s)⌋,
// and ⌊(B² − 1)/2^s⌋ = 2^(128−s) − 1 has at most 96 bits, so two 64-by-32
// hardware divisions give it, without a 128-bit division routine.
mpLimb reciprocal(digit d, int s) {
    const mpLimb high = ~mpLimb{0} >> (s - 32);  // the all-ones top 96−(s−32) bits
    const mpLimb q1 = high / d, r1 = high % d;
    const mpLimb q0 = ((r1 << 32) | 0xFFFFFFFFu) / d;
    return (q1 << 32) + q0;  // the quotient is in [B, 2B): the sum drops the B
}

// (r, u0) / d for normalised d with reciprocal v and r < d: returns the
// quotient limb, r becomes the remainder. The first correction is done by
// masks (it is taken about half the time); the second is rare.
inline mpLimb divLimb(mpLimb& r, mpLimb u0, mpLimb d, mpLimb v) {
    mpDlimb p = mpDlimb{v} * r + ((mpDlimb{r} << 64) | u0);
    mpLimb q = static_cast<mpLimb>(p >> 64) + 1;
    mpLimb rem = u0 - q * d;
    mpLimb over = -static_cast<mpLimb>(rem > static_cast<mpLimb>(p));
    q += over;
    rem += over & d;
    if (rem >= d) [[unlikely]] {
        ++q;
        rem -= d;
    }
    r = rem;
    return q;
}

// x mod d for any 64-bit x and d < 2^32, from m = ⌊(2^64 − 1)/d⌋ (Barrett):
// m > (2^64 − d)/d, so ⌊x·m/2^64⌋ > x/d − 1 falls at most one short of
// ⌊x/d⌋, and one conditional subtraction finishes. The division that gives
// m gives B mod d = ((2^64 − 1) mod d + 1) mod d as well.
struct smallModulus {
    mpLimb d, m, b1;
    explicit smallModulus(digit dv) : d(dv), m(~mpLimb{0} / dv), b1(~mpLimb{0} % dv + 1) {
        if (b1 == d) b1 = 0;
    }
    mpLimb reduce(mpLimb x) const {
        mpLimb r = x - static_cast<mpLimb>((mpDlimb{x} * m) >> 64) * d;
        return r - (d & -static_cast<mpLimb>(r >= d));
    }
};

// Limbs folded per step of the remainder loop. Its products are independent
// of one another and of the running value, so the loop runs at the
// multiplier's rate; four limbs a step were 10 per cent slower.
constexpr int kFoldLimbs = 8;

// u mod d over n >= 1 digits by folding kFoldLimbs limbs a step (see the top
// of the file), the limbs above a multiple of kFoldLimbs (and the odd top
// digit) first as one shorter step. With kFoldLimbs = 8 the sum stays below
// 2^67 + 8·2^96 < 2^100, so H < 2^36.
digit modLimbs(const digit* u, digit d, std::uint64_t n) {
    using wide = mpDlimb;
    const smallModulus md(d);
    // b[k] = B^k mod d, k >= 1, formed as a tree of products (depth 4).
    mpLimb b[kFoldLimbs + 2];
    b[1] = md.b1;
    b[2] = md.reduce(b[1] * b[1]);
    b[3] = md.reduce(b[2] * b[1]);
    b[4] = md.reduce(b[2] * b[2]);
    b[5] = md.reduce(b[4] * b[1]);
    b[6] = md.reduce(b[3] * b[3]);
    b[7] = md.reduce(b[4] * b[3]);
    b[8] = md.reduce(b[4] * b[4]);
    b[9] = md.reduce(b[8] * b[1]);
    static_assert(kFoldLimbs == 8, "the table and the step are written for eight limbs");

    const std::uint64_t full = n / 2, k = full % kFoldLimbs;
    std::uint64_t i = full - k;
    wide acc = (n & 1) != 0 ? wide{u[n - 1]} * (k != 0 ? b[k] : 1) : 0;
    if (k != 0) {
        acc += mpLoadLimb(u + 2 * i);
        for (std::uint64_t j = 1; j < k; ++j) acc += wide{mpLoadLimb(u + 2 * (i + j))} * b[j];
    }
    // acc·B^8 + G for each group G of eight limbs from the top down. G does
    // not depend on acc, so each step's G is formed one step ahead: the
    // loop-carried path is then two products and two additions, whatever
    // order the compiler gives the sum of G's eight terms.
    auto group = [&b](const digit* p) {
        wide g = mpLoadLimb(p);
        for (int j = 1; j < kFoldLimbs; ++j) g += wide{mpLoadLimb(p + 2 * j)} * b[j];
        return g;
    };
    auto shiftGroup = [&b](wide a) {
        return wide{static_cast<mpLimb>(a >> 64)} * b[kFoldLimbs + 1] +
               wide{static_cast<mpLimb>(a)} * b[kFoldLimbs];
    };
    if (i > 0) {
        i -= kFoldLimbs;
        wide pending = group(u + 2 * i);
        while (i > 0) {
            i -= kFoldLimbs;
            wide next = group(u + 2 * i);
            acc = shiftGroup(acc) + pending;
            pending = next;
        }
        acc = shiftGroup(acc) + pending;
    }
    // acc = H·B + L ≡ (H mod d)·b1 + L.
    mpLimb h = md.reduce(static_cast<mpLimb>(acc >> 64));
    return static_cast<digit>(md.reduce(md.reduce(h * b[1]) + md.reduce(static_cast<mpLimb>(acc))));
}

// q = ⌊u/d⌋ over n >= 1 digits, returns u mod d: u·2^s over the normalised
// d·2^s, whose remainders are (u's part above limb i mod d)·2^s plus the
// top s bits of limb i-1, with the shifted limbs formed on the way down.
// Each step needs the remainder of the one before, so the loop runs at the
// latency of a step; from `split` digits on the limbs are cut in halves and
// divided as two independent chains interleaved, the lower one starting from
// the remainder of the upper half, which the fold gives without a quotient.
// Limb i of q is stored only after limb i-1 of u has been read (the lower
// half's top limb is read first of all), so q may be u.
digit divLimbs(digit* q, const digit* u, digit d, std::uint64_t n, std::uint64_t split) {
    const int s = std::countl_zero(mpLimb{d});  // 32..63
    const mpLimb dn = mpLimb{d} << s, v = reciprocal(d, s);
    const std::uint64_t m = (n + 1) / 2;
    auto load = [u](std::uint64_t i) { return mpLoadLimb(u + 2 * i); };
    auto shifted = [s](mpLimb hi, mpLimb lo) { return (hi << s) | (lo >> (64 - s)); };
    auto store = [q, n](std::uint64_t i, mpLimb x) {
        if (2 * i + 1 < n)
            mpStoreLimb(q + 2 * i, x);
        else
            q[2 * i] = static_cast<digit>(x);  // the odd top digit
    };
    std::uint64_t a = m - 1;
    mpLimb curA = 2 * a + 1 < n ? load(a) : u[2 * a];
    mpLimb rA = curA >> (64 - s);
    if (n < split || m < 4) {
        for (; a > 0; --a) {
            mpLimb next = load(a - 1);
            store(a, divLimb(rA, shifted(curA, next), dn, v));
            curA = next;
        }
        store(0, divLimb(rA, curA << s, dn, v));
        return static_cast<digit>(rA >> s);
    }

    // Chain A: limbs m-1 .. h; chain B: limbs h-1 .. 0.
    const std::uint64_t h = m / 2;
    const mpLimb edge = load(h - 1);
    mpLimb curB = edge;
    mpLimb rB = (mpLimb{modLimbs(u + 2 * h, d, n - 2 * h)} << s) | (edge >> (64 - s));
    std::uint64_t b = h - 1;
    if (m - h > h) {  // m odd: chain A has one limb more
        mpLimb next = load(a - 1);
        store(a, divLimb(rA, shifted(curA, next), dn, v));
        curA = next;
        --a;
    }
    for (; b > 0; --a, --b) {
        mpLimb nextA = load(a - 1), nextB = load(b - 1);
        mpLimb qa = divLimb(rA, shifted(curA, nextA), dn, v);
        mpLimb qb = divLimb(rB, shifted(curB, nextB), dn, v);
        store(a, qa);
        mpStoreLimb(q + 2 * b, qb);
        curA = nextA;
        curB = nextB;
    }
    mpLimb qa = divLimb(rA, shifted(curA, edge), dn, v);
    mpLimb qb = divLimb(rB, curB << s, dn, v);
    store(a, qa);
    mpStoreLimb(q, qb);
    return static_cast<digit>(rB >> s);
}

bool useLimbs(std::uint64_t n, std::uint64_t from) {
    return n >= from && tuning.limbBits == 64;
}

#endif

}  // namespace

digit mpMulDigitPortable(digit* w, const digit* u, digit d, std::uint64_t n) {
    ddigit k = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
        k += ddigit{u[i]} * d;
        w[i] = static_cast<digit>(k);
        k >>= 32;
    }
    return static_cast<digit>(k);
}

digit mpMulSmall(digit* w, const digit* u, digit d, std::uint64_t n) {
    if (d == 0) {
        mpClear(w, n);
        return 0;
    }
    return mpKernels->mulDigit(w, u, d, n);
}

// Short division from the top down: by the reciprocal over limbs from
// reciprocalDigits digits on, else one hardware division per digit (which
// gives the same digits as the normalised single-precision method, without
// the shifts).
digit mpDivSmall(digit* q, const digit* u, digit d, std::uint64_t n) {
    if (n == 0 || d == 0) return 0;
#ifdef ZOLT_LIMB64
    if (useLimbs(n, tuning.reciprocalDigits)) return divLimbs(q, u, d, n, tuning.splitDigits);
#endif
    return divDigits(q, u, d, n);
}

// Needs no quotient, so no scratch array either: folded limbs from
// foldDigits digits on, else one hardware division per digit.
digit mpModSmall(const digit* u, digit d, std::uint64_t n) {
    if (n == 0 || d == 0) return 0;
#ifdef ZOLT_LIMB64
    if (useLimbs(n, tuning.foldDigits)) return modLimbs(u, d, n);
#endif
    return divDigits(nullptr, u, d, n);
}

shortDivTuning currentShortDivTuning() {
    return tuning;
}

void setShortDivTuning(const shortDivTuning& t) {
    tuning = t;
}

shortDivTuning defaultShortDivTuning() {
    return kDefaultTuning;
}

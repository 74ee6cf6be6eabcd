// Modular exponentiation: left-to-right sliding windows over the exponent,
// with plain square-and-multiply for short exponents (Menezes, van Oorschot
// and Vanstone, Handbook of Applied Cryptography, §14.6.1, Algorithms 14.79
// and 14.85).
//
// All arithmetic runs on residues of the significant length k of m, however
// long the arrays n are: a small modulus in long arrays costs a small
// modulus. Every residue, the base included, is kept below m, so each result
// is below its modulus. The residue operations go through the modRing
// helpers alone:
// - odd m: Montgomery's representation a·R mod m, R = 2^(64L) for L limbs
//   of 64 bits (2^(32k) on the portable 32-bit kernel). On 64-bit limbs
//   each product or square is one product-scanning pass with the reduction
//   interleaved by columns (the FIPS method), squares computing each cross
//   product once; long moduli and the 32-bit kernel take a full product
//   (schoolbook, or mpMul/mpSqr) followed by word-by-word Montgomery
//   reduction (Montgomery, "Modular multiplication without trial
//   division", Math. Comp. 44, 1985; HAC §14.3.2, Algorithm 14.32). The
//   residues are arrays of L limbs over the same memory as 2L digits, the
//   top digit zero when k is odd. Moduli of at most eight limbs take
//   kernels of a fixed length, unrolled.
// - even m = 2^s·o, o odd: the power modulo o as above and modulo 2^s with
//   products cut to s bits (the exponent reduced modulo the unit group's
//   exponent for odd bases; even bases soon vanish), joined by the Chinese
//   remainder theorem in Garner's form, o⁻¹ mod 2^s by Hensel lifting.
//
// One scratch pool per residue ring holds every array of the power.
#include <cstring>

#include "digits/assert.h"
#include "digits/cpu.h"
#include "digits/digits.h"
#include "digits/mulinternal.h"
#include "digits/powmod_ifma.h"
#include "digits/tuning.h"

namespace {

// Measured with a timing loop of full-size exponents over moduli of 8 to 256
// digits (and BM_PowMod): with mpSqr/mpMul still quadratic the limb
// schoolbook kernels win at every size (2048 bits: 5.3 against 14.3 ms;
// 8192 bits: 324 against 533 ms), so the switch waits for the sizes where
// only a sub-quadratic square can pay; re-measure when Karatsuba lands.
// The fused kernel that replaced the separate limb products is faster still
// (BM_PowMod, 2048 bits: 3.2–3.6 ms; 4096 bits: 23–25 ms against 40–46), so
// the switch can only move up. Re-measured with the reversed-operand
// columns: 4096 bits 21.5 against 37 ms, 8192 bits 163 against 283 ms.
// lowSplitDigits: the power modulo 2^s alone (odd base, exponent as long as
// the modulus) timed over the split length, best of five: 2048 bits 1.32 ms
// at 64, 1.27 at 96, 1.25 unsplit; 8192 bits 64 ms at 32, 40 at 64, 41 at
// 96, 45 unsplit (the halves' full products are mpMul's, on 32-bit digits,
// against the 64-bit rows). Repeat with zolt_side --filter 'modexp-pow2'
// after changing the default.
// redcProductDigits (the member's default, off): one full-length exponent
// (2048 bits for the longer moduli), best of three, with the fused kernel,
// with mpMul/mpSqr and the word-by-word reduction, and with mpMul/mpSqr and
// the reduction by products: 4096 bits 27.0, 52.1 and 48.0 ms; 8192 bits
// 117, 224 and 257 ms; 16384 bits 126, 245 and 269 ms. On today's 32-bit
// products neither separate reduction reaches the fused kernel, so both
// switches wait for faster mpMul/mpSqr; re-measure by timing mpPowMod with
// ifma off and fastProductDigits lowered, redcProductDigits on and off.
// ifmaDigits: full-length exponents timed with the radix-2^52 ring on and
// off, best of seven, at every modulus length from 6 to 40 digits: IFMA
// loses up to 448 bits (14 digits: 38.8 against 38.0 us; 256 bits 12.0
// against 9.1) and wins from 480 (44.8 against 51.1 us; 512 bits 0.79,
// 1024 bits 0.51, 1280 bits 0.35 of the 64-bit kernels' time). The kernels
// stop at 20 blocks of limbs (8318 bits); ifmaMaxDigits only bounds them.
// Repeat with zolt_side --filter 'modexp-odd' under ZOLT_KERNELS=portable
// and without, and with `build/bench/zolt_calibrate --filter powmod.`.
constexpr powModTuning kDefaultTuning = {64, 512, 96, true, 15, 260};
powModTuning tuning = kDefaultTuning;

// Exponents of at least kWindowThresholds[i] bits take windows of i + 1
// bits or more. A window of wide bits costs a table of 2^(wide−1) odd powers
// (2^(wide−1) products) and leaves about b/(wide+1) products besides the b
// squarings, so wider windows pay only for longer exponents.
constexpr std::uint64_t kWindowThresholds[] = {5, 16, 64, 240, 768, 1024, 2048, 4096};

// The number of thresholds b reaches, counted from the first.
unsigned windowWidth(std::uint64_t b) {
    unsigned width = 0;
    for (std::uint64_t t : kWindowThresholds) {
        if (t > b) break;
        ++width;
    }
    return width;
}

unsigned bitAt(const digit* e, std::uint64_t i) {
    return (e[i / 32] >> (i % 32)) & 1u;
}

// ---- Montgomery kernels over limbs of 32 or 64 bits -------------------------
// Limb arrays of 64 bits live in digit storage; the may_alias type lets the
// kernels read and write it through 64-bit loads without breaking the
// aliasing rules for the digit accesses around them.

template <class Limb>
struct limbOps;

template <>
struct limbOps<digit> {
    using wide = ddigit;
    using ptr = digit*;
    using cptr = const digit*;
    static ptr of(digit* p) { return p; }
    static cptr of(const digit* p) { return p; }
};

#if defined(ZOLT_LIMB64)
using u128 = mpDlimb;
typedef mpLimb __attribute__((may_alias)) aliasLimb;

template <>
struct limbOps<std::uint64_t> {
    using wide = u128;
    using ptr = aliasLimb*;
    using cptr = const aliasLimb*;
    static ptr of(digit* p) { return reinterpret_cast<ptr>(p); }
    static cptr of(const digit* p) { return reinterpret_cast<cptr>(p); }
};
#endif

// −m0⁻¹ mod 2^bits for odd m0 by Newton's iteration x ← x(2 − m0·x), which
// doubles the correct low bits; x = m0 is right to 3 bits.
template <class Limb>
Limb negInverse(Limb m0) {
    Limb x = m0;
    for (int i = 0; i < 6; ++i) x = static_cast<Limb>(x * static_cast<Limb>(2 - m0 * x));
    return static_cast<Limb>(0 - x);
}

// t (2L limbs) = a·b, schoolbook by rows.
template <class Limb>
void limbMul(typename limbOps<Limb>::ptr t, typename limbOps<Limb>::cptr a,
             typename limbOps<Limb>::cptr b, std::uint64_t L) {
    using wide = typename limbOps<Limb>::wide;
    constexpr int bits = 8 * sizeof(Limb);
    for (std::uint64_t j = 0; j < 2 * L; ++j) t[j] = 0;
    for (std::uint64_t i = 0; i < L; ++i) {
        const Limb bi = b[i];
        Limb c = 0;
        for (std::uint64_t j = 0; j < L; ++j) {
            wide p = static_cast<wide>(a[j]) * bi + t[i + j] + c;
            t[i + j] = static_cast<Limb>(p);
            c = static_cast<Limb>(p >> bits);
        }
        t[i + L] = c;
    }
}

// t (2L limbs) = a²: the products below the diagonal once, doubled by a
// shift, then the squares of the limbs added (HAC §14.2.4, Algorithm 14.16,
// in the doubled-after form).
template <class Limb>
void limbSqr(typename limbOps<Limb>::ptr t, typename limbOps<Limb>::cptr a, std::uint64_t L) {
    using wide = typename limbOps<Limb>::wide;
    constexpr int bits = 8 * sizeof(Limb);
    for (std::uint64_t j = 0; j < 2 * L; ++j) t[j] = 0;
    for (std::uint64_t i = 0; i + 1 < L; ++i) {
        const Limb ai = a[i];
        Limb c = 0;
        for (std::uint64_t j = i + 1; j < L; ++j) {
            wide p = static_cast<wide>(a[j]) * ai + t[i + j] + c;
            t[i + j] = static_cast<Limb>(p);
            c = static_cast<Limb>(p >> bits);
        }
        t[i + L] = c;
    }
    Limb top = 0;
    for (std::uint64_t j = 0; j < 2 * L; ++j) {
        Limb v = t[j];
        t[j] = static_cast<Limb>((v << 1) | top);
        top = static_cast<Limb>(v >> (bits - 1));
    }
    Limb c = 0;
    for (std::uint64_t i = 0; i < L; ++i) {
        wide sq = static_cast<wide>(a[i]) * a[i];
        wide lo = static_cast<wide>(t[2 * i]) + static_cast<Limb>(sq) + c;
        t[2 * i] = static_cast<Limb>(lo);
        wide hi = static_cast<wide>(t[2 * i + 1]) + static_cast<Limb>(sq >> bits) +
                  static_cast<Limb>(lo >> bits);
        t[2 * i + 1] = static_cast<Limb>(hi);
        c = static_cast<Limb>(hi >> bits);
    }
}

// w (L limbs) = t·R⁻¹ mod m for t < m·R (2L limbs, destroyed), w < m.
// Each row adds the multiple q·m that clears the lowest remaining limb;
// the carry out of the row's top limb moves on to the next row's.
template <class Limb>
void limbRedc(typename limbOps<Limb>::ptr w, typename limbOps<Limb>::ptr t,
              typename limbOps<Limb>::cptr m, Limb minv, std::uint64_t L) {
    using wide = typename limbOps<Limb>::wide;
    constexpr int bits = 8 * sizeof(Limb);
    Limb over = 0;
    for (std::uint64_t i = 0; i < L; ++i) {
        const Limb q = static_cast<Limb>(t[i] * minv);
        Limb c = 0;
        for (std::uint64_t j = 0; j < L; ++j) {
            wide p = static_cast<wide>(q) * m[j] + t[i + j] + c;
            t[i + j] = static_cast<Limb>(p);
            c = static_cast<Limb>(p >> bits);
        }
        wide s = static_cast<wide>(t[i + L]) + c + over;
        t[i + L] = static_cast<Limb>(s);
        over = static_cast<Limb>(s >> bits);
    }
    // The value t[L..2L−1] + over·R is below 2m: one subtraction at most.
    bool subtract = over != 0;
    if (!subtract) {
        subtract = true;
        for (std::uint64_t j = L; j-- > 0;) {
            if (t[L + j] != m[j]) {
                subtract = t[L + j] > m[j];
                break;
            }
        }
    }
    if (subtract) {
        Limb borrow = 0;
        for (std::uint64_t j = 0; j < L; ++j) {
            Limb x = t[L + j], y = m[j];
            Limb d = static_cast<Limb>(x - y - borrow);
            borrow = static_cast<Limb>((x < y) | ((x == y) & borrow));
            w[j] = d;
        }
    } else {
        for (std::uint64_t j = 0; j < L; ++j) w[j] = t[L + j];
    }
}

#if defined(ZOLT_LIMB64)
// ---- Fused Montgomery products on 64-bit limbs ------------------------------
// Product scanning with the reduction interleaved column by column (Koç,
// Acar and Kaliski, "Analyzing and comparing Montgomery multiplication
// algorithms", IEEE Micro 16(3), 1996: the FIPS method). Column i gathers
// every a[j]·b[i−j] and q[j]·m[i−j] in a three-limb accumulator; in the low
// columns q[i] is chosen to clear the column, in the high ones the column is
// a limb of the result. The accumulator lives in registers, so the inner
// loops only load limbs: no partial product is stored and reloaded. One
// accumulator serves both sums: the add chains of successive products
// overlap anyway, and a second one only cost registers.

// The column sum lo + hi·2^128; the compiler keeps it in three registers
// and adds each product with one add and two add-with-carry instructions.
struct acc3 {
    u128 lo = 0;
    std::uint64_t hi = 0;
};

inline void accAdd(acc3& s, u128 v) {
    s.lo += v;
    s.hi += s.lo < v;
}

inline void mac(acc3& s, std::uint64_t x, std::uint64_t y) {
    accAdd(s, static_cast<u128>(x) * y);
}

inline std::uint64_t accLow(const acc3& s) {
    return static_cast<std::uint64_t>(s.lo);
}

inline void accShift(acc3& s) {
    s.lo = (s.lo >> 64) | (static_cast<u128>(s.hi) << 64);
    s.hi = 0;
}

// w = (t + top·R) − m if that is not negative, else t + top·R; the value is
// below 2m, and w (L limbs) holds t on entry.
void fusedFinish(aliasLimb* w, std::uint64_t top, const aliasLimb* m, std::uint64_t L) {
    bool subtract = top != 0;
    if (!subtract) {
        subtract = true;
        for (std::uint64_t j = L; j-- > 0;) {
            if (w[j] != m[j]) {
                subtract = w[j] > m[j];
                break;
            }
        }
    }
    if (!subtract) return;
    std::uint64_t borrow = 0;
    for (std::uint64_t j = 0; j < L; ++j) {
        std::uint64_t x = w[j], y = m[j];
        w[j] = x - y - borrow;
        borrow = (x < y) | ((x == y) & borrow);
    }
}

// s += x[j]·y[j] for j < n: a load, a multiply, an add and two
// add-with-carry instructions per product. A column's operands run in
// opposite directions; with the second factor stored reversed both advance
// with the same step, so the loop needs two pointers and no index. The
// n mod 8 products go first, by tests of its bits, then blocks of eight:
// the sizes of the partial loops vary from column to column, and the
// compiler's own unrolling by eight spent more on entering a loop than on
// its products (2048 bits: 13% fewer instructions; blocks of sixteen save
// only 2% more and no time).
inline void dotAdd(acc3& s, const aliasLimb* x, const aliasLimb* y, std::uint64_t n) {
    if (n & 1) {
        mac(s, x[0], y[0]);
        ++x, ++y;
    }
    if (n & 2) {
        mac(s, x[0], y[0]);
        mac(s, x[1], y[1]);
        x += 2, y += 2;
    }
    if (n & 4) {
        for (int j = 0; j < 4; ++j) mac(s, x[j], y[j]);
        x += 4, y += 4;
    }
#pragma GCC unroll 1
    for (n >>= 3; n != 0; --n, x += 8, y += 8)
        for (int j = 0; j < 8; ++j) mac(s, x[j], y[j]);
}

// s += 2·c.
inline void accAddTwice(acc3& s, const acc3& c) {
    s.hi += (c.hi << 1) | static_cast<std::uint64_t>(c.lo >> 127);
    accAdd(s, c.lo << 1);
}

// Closes low column i: q[i] = −s·m⁻¹ mod 2^64 makes s + q[i]·m[0] a
// multiple of 2^64, which is dropped.
inline void lowColumnEnd(acc3& s, const aliasLimb* m, std::uint64_t minv, aliasLimb* q,
                         std::uint64_t i) {
    const std::uint64_t qi = accLow(s) * minv;
    q[i] = qi;
    mac(s, qi, m[0]);
    accShift(s);
}

// rev[j] = x[L−1−j].
inline void reverseLimbs(aliasLimb* rev, const aliasLimb* x, std::uint64_t L) {
    for (std::uint64_t j = 0; j < L; ++j) rev[j] = x[L - 1 - j];
}

// w = a·b·R⁻¹ mod m (L limbs each, a, b < m); mr is m reversed, q and br
// are L limbs of scratch each. Column i sums a[j]·b[i−j] and q[j]·m[i−j],
// that is a[j]·br[L−1−i+j] and q[j]·mr[L−1−i+j]. w may be a or b: b is
// read from its reversed copy, column i >= L writes limb i − L of w, and
// it and the later columns read only limbs of a above i − L.
void fusedMul(aliasLimb* w, const aliasLimb* a, const aliasLimb* b, const aliasLimb* m,
              const aliasLimb* mr, std::uint64_t minv, aliasLimb* q, aliasLimb* br,
              std::uint64_t L) {
    reverseLimbs(br, b, L);
    acc3 s;
    for (std::uint64_t i = 0; i < L; ++i) {
        dotAdd(s, a, br + (L - 1 - i), i + 1);
        dotAdd(s, q, mr + (L - 1 - i), i);
        lowColumnEnd(s, m, minv, q, i);
    }
    for (std::uint64_t i = L; i < 2 * L; ++i) {
        const std::uint64_t from = i - L + 1;
        dotAdd(s, a + from, br, L - from);
        dotAdd(s, q + from, mr, L - from);
        w[i - L] = accLow(s);
        accShift(s);
    }
    fusedFinish(w, accLow(s), m, L);
}

// The square's share of column i from index from on: the products
// a[j]·a[i−j] below the diagonal once, doubled, and the diagonal square
// when i is even (HAC §14.2.4, Algorithm 14.16, by columns); ar is a
// reversed.
inline void sqrColumn(acc3& s, const aliasLimb* a, const aliasLimb* ar, std::uint64_t i,
                      std::uint64_t from, std::uint64_t L) {
    const std::uint64_t half = (i + 1) / 2;  // j < half is below the diagonal
    if (half > from) {
        acc3 c;
        dotAdd(c, a + from, ar + (L - 1 - i + from), half - from);
        accAddTwice(s, c);
    }
    if ((i & 1) == 0) mac(s, a[i / 2], a[i / 2]);
}

// w = a²·R⁻¹ mod m (L limbs each, a < m); mr, q and ar as in fusedMul,
// ar receiving a reversed; w may be a, as in fusedMul.
void fusedSqr(aliasLimb* w, const aliasLimb* a, const aliasLimb* m, const aliasLimb* mr,
              std::uint64_t minv, aliasLimb* q, aliasLimb* ar, std::uint64_t L) {
    reverseLimbs(ar, a, L);
    acc3 s;
    for (std::uint64_t i = 0; i < L; ++i) {
        sqrColumn(s, a, ar, i, 0, L);
        dotAdd(s, q, mr + (L - 1 - i), i);
        lowColumnEnd(s, m, minv, q, i);
    }
    for (std::uint64_t i = L; i < 2 * L; ++i) {
        const std::uint64_t from = i - L + 1;
        sqrColumn(s, a, ar, i, from, L);
        dotAdd(s, q + from, mr, L - from);
        w[i - L] = accLow(s);
        accShift(s);
    }
    fusedFinish(w, accLow(s), m, L);
}

// ---- Fixed-length Montgomery products on 64-bit limbs -------------------------
// The same columns for moduli of at most kFixedLimbs limbs (512 bits), with
// L a constant: every loop unrolls, the operands are read in place (no
// reversed copy), q stays in registers and the per-column loop set-up of the
// general kernel goes. At 256 bits the general kernel spent a third of its
// time outside the products.

constexpr unsigned kFixedLimbs = 8;

// w = a·b·R⁻¹ mod m (L limbs each, a, b < m); w may be a or b.
template <unsigned L>
void fixedMul(aliasLimb* w, const aliasLimb* a, const aliasLimb* b, const aliasLimb* m,
              std::uint64_t minv) {
    std::uint64_t q[L], r[L];
    acc3 s;
#pragma GCC unroll 8
    for (unsigned i = 0; i < L; ++i) {
#pragma GCC unroll 8
        for (unsigned j = 0; j <= i; ++j) mac(s, a[j], b[i - j]);
#pragma GCC unroll 8
        for (unsigned j = 0; j < i; ++j) mac(s, q[j], m[i - j]);
        q[i] = accLow(s) * minv;
        mac(s, q[i], m[0]);
        accShift(s);
    }
#pragma GCC unroll 8
    for (unsigned i = L; i < 2 * L; ++i) {
#pragma GCC unroll 8
        for (unsigned j = i - L + 1; j < L; ++j) {
            mac(s, a[j], b[i - j]);
            mac(s, q[j], m[i - j]);
        }
        r[i - L] = accLow(s);
        accShift(s);
    }
    for (unsigned j = 0; j < L; ++j) w[j] = r[j];
    fusedFinish(w, accLow(s), m, L);
}

// The square's share of column i from index from on, as sqrColumn; inlined
// into the unrolled columns, where i and from are constants.
template <unsigned L>
__attribute__((always_inline)) inline void fixedSqrColumn(acc3& s, const aliasLimb* a, unsigned i,
                                                          unsigned from) {
    acc3 c;
    for (unsigned j = from; j < (i + 1) / 2; ++j) mac(c, a[j], a[i - j]);
    accAddTwice(s, c);
    if ((i & 1) == 0) mac(s, a[i / 2], a[i / 2]);
}

// w = a²·R⁻¹ mod m (L limbs each, a < m); w may be a.
template <unsigned L>
void fixedSqr(aliasLimb* w, const aliasLimb* a, const aliasLimb* m, std::uint64_t minv) {
    std::uint64_t q[L], r[L];
    acc3 s;
#pragma GCC unroll 8
    for (unsigned i = 0; i < L; ++i) {
        fixedSqrColumn<L>(s, a, i, 0);
#pragma GCC unroll 8
        for (unsigned j = 0; j < i; ++j) mac(s, q[j], m[i - j]);
        q[i] = accLow(s) * minv;
        mac(s, q[i], m[0]);
        accShift(s);
    }
#pragma GCC unroll 8
    for (unsigned i = L; i < 2 * L; ++i) {
        fixedSqrColumn<L>(s, a, i, i - L + 1);
#pragma GCC unroll 8
        for (unsigned j = i - L + 1; j < L; ++j) mac(s, q[j], m[i - j]);
        r[i - L] = accLow(s);
        accShift(s);
    }
    for (unsigned j = 0; j < L; ++j) w[j] = r[j];
    fusedFinish(w, accLow(s), m, L);
}

using fixedMulFn = void (*)(aliasLimb*, const aliasLimb*, const aliasLimb*, const aliasLimb*,
                            std::uint64_t);
using fixedSqrFn = void (*)(aliasLimb*, const aliasLimb*, const aliasLimb*, std::uint64_t);

constexpr fixedMulFn kFixedMul[kFixedLimbs + 1] = {nullptr,     fixedMul<1>, fixedMul<2>,
                                                   fixedMul<3>, fixedMul<4>, fixedMul<5>,
                                                   fixedMul<6>, fixedMul<7>, fixedMul<8>};
constexpr fixedSqrFn kFixedSqr[kFixedLimbs + 1] = {nullptr,     fixedSqr<1>, fixedSqr<2>,
                                                   fixedSqr<3>, fixedSqr<4>, fixedSqr<5>,
                                                   fixedSqr<6>, fixedSqr<7>, fixedSqr<8>};

#endif

// ---- Residue rings -----------------------------------------------------------

enum class reductionKind { mont32, mont64 };

reductionKind chooseReduction() {
#if defined(ZOLT_LIMB64)
    if (tuning.limbBits == 64) return reductionKind::mont64;
#endif
    return reductionKind::mont32;
}

// Digits of one residue modulo an odd m of k significant digits: k, or k
// rounded up to whole 64-bit limbs.
std::uint64_t residueDigits(std::uint64_t k) {
    return chooseReduction() == reductionKind::mont64 ? (k + 1) / 2 * 2 : k;
}

std::uint64_t lowScratchDigits(std::uint64_t n);
void mulLow(digit* w, const digit* a, const digit* b, std::uint64_t n, digit* scratch);
void inverseModPower(digit* y, const digit* o, std::uint64_t n, digit* scratch);

// Montgomery residues modulo an odd m > 1 of k significant digits. len =
// digits of one residue, L = limbs of a residue. All storage lies in a pool
// of ringDigits(len) digits handed in by the caller: mm is m copied into
// limb-aligned storage of len digits, prod a full product (2·len digits);
// on the general fused 64-bit kernel qs holds the quotient limbs and rev m's
// limbs reversed and room for an operand's. With reduction by products,
// minvR = −m⁻¹ mod R, q and qm (len and 2·len digits) and the low product's
// scratch follow.
struct modRing {
    std::uint64_t k, len, L;
    reductionKind how;
    bool fastProduct, redcProducts;
    digit *mm, *prod, *qs, *rev, *minvR, *q, *qm, *lowScratch;
    digit minv32 = 0;
    std::uint64_t minv64 = 0;
#if defined(ZOLT_LIMB64)
    fixedMulFn fixedMul = nullptr;
    fixedSqrFn fixedSqr = nullptr;
#endif

    static std::uint64_t ringDigits(std::uint64_t len) {
        return 10 * len + lowScratchDigits(len);
    }

    modRing(const digit* m, std::uint64_t kk, digit* pool)
        : k(kk),
          len(residueDigits(kk)),
          L(chooseReduction() == reductionKind::mont64 ? len / 2 : len),
          how(chooseReduction()),
          fastProduct(kk >= tuning.fastProductDigits),
          redcProducts(fastProduct && kk >= tuning.redcProductDigits),
          mm(pool),
          prod(pool + len),
          qs(pool + 3 * len),
          rev(pool + 4 * len),
          minvR(pool + 6 * len),
          q(pool + 7 * len),
          qm(pool + 8 * len),
          lowScratch(pool + 10 * len) {
        MP_ASSERT(kk >= 1 && (m[0] & 1));
        mpCopy(mm, m, k);
        mpClear(mm + k, len - k);
        if (redcProducts) {
            mpScratch scratch(2 * len + lowScratchDigits(len));
            inverseModPower(q, mm, len, scratch);
            mpClear(minvR, len);
            mpSub(minvR, minvR, q, len);
        }
        if (how == reductionKind::mont32) minv32 = negInverse<digit>(m[0]);
#if defined(ZOLT_LIMB64)
        if (how == reductionKind::mont64) {
            std::uint64_t m0 = m[0] | (k > 1 ? std::uint64_t{m[1]} << 32 : 0);
            minv64 = negInverse<std::uint64_t>(m0);
            using ops = limbOps<std::uint64_t>;
            if (L <= kFixedLimbs) {
                fixedMul = kFixedMul[L];
                fixedSqr = kFixedSqr[L];
            } else {
                reverseLimbs(ops::of(rev), ops::of(mm), L);
            }
        }
#endif
    }
};

// w (len digits) = t·R⁻¹ mod m for the product t = ring.prod < m·R, by
// Montgomery's reduction with whole products: q = (t mod R)·(−m⁻¹) mod R
// (the low half of a product) makes t + q·m a multiple of R below 2mR.
// The low halves of t and q·m add up to 0 or R, as t mod R is 0 or not.
void redcByProducts(modRing& ring, digit* w) {
    const std::uint64_t len = ring.len;
    mulLow(ring.q, ring.prod, ring.minvR, len, ring.lowScratch);
    mpMul(ring.qm, ring.q, ring.mm, len);
    digit carry = mpAdd(w, ring.prod + len, ring.qm + len, len);
    if (!mpAllZero(ring.prod, len)) {
        digit one = 1;
        carry += mpAddInto(w, len, &one, 1);
    }
    if (carry || mpCmp(w, ring.mm, len) >= 0) mpSub(w, w, ring.mm, len);
}

// w = (a·b or a²)·R⁻¹ mod m in limbs of type Limb; w may be a or b.
template <class Limb>
void montProduct(modRing& ring, digit* w, const digit* a, const digit* b, Limb minv) {
    using ops = limbOps<Limb>;
    if (ring.fastProduct) {
        if (a == b)
            mpSqr(ring.prod, a, ring.len);
        else
            mpMul(ring.prod, a, b, ring.len);
    } else if (a == b) {
        limbSqr<Limb>(ops::of(ring.prod), ops::of(a), ring.L);
    } else {
        limbMul<Limb>(ops::of(ring.prod), ops::of(a), ops::of(b), ring.L);
    }
    if (ring.redcProducts) {
        redcByProducts(ring, w);
        return;
    }
    limbRedc<Limb>(ops::of(w), ops::of(ring.prod), ops::of(ring.mm), minv, ring.L);
}

// w = a·b in the ring's representation; a = b squares. w may be a or b.
void ringProduct(modRing& ring, digit* w, const digit* a, const digit* b) {
    if (ring.how == reductionKind::mont32) {
        montProduct<digit>(ring, w, a, b, ring.minv32);
        return;
    }
#if defined(ZOLT_LIMB64)
    using ops = limbOps<std::uint64_t>;
    if (ring.fastProduct) {
        montProduct<std::uint64_t>(ring, w, a, b, ring.minv64);
    } else if (ring.fixedMul) {
        if (a == b)
            ring.fixedSqr(ops::of(w), ops::of(a), ops::of(ring.mm), ring.minv64);
        else
            ring.fixedMul(ops::of(w), ops::of(a), ops::of(b), ops::of(ring.mm), ring.minv64);
    } else {
        const auto mr = ops::of(ring.rev);
        const auto scratch = ops::of(ring.rev + ring.len);
        if (a == b)
            fusedSqr(ops::of(w), ops::of(a), ops::of(ring.mm), mr, ring.minv64, ops::of(ring.qs),
                     scratch, ring.L);
        else
            fusedMul(ops::of(w), ops::of(a), ops::of(b), ops::of(ring.mm), mr, ring.minv64,
                     ops::of(ring.qs), scratch, ring.L);
    }
#endif
}

void modMul(modRing& ring, digit* w, const digit* a, const digit* b) {
    ringProduct(ring, w, a, b);
}

void modSqr(modRing& ring, digit* w, const digit* a) {
    ringProduct(ring, w, a, a);
}

// w = 2a mod m for a < m (len digits); w may be a.
void modDouble(modRing& ring, digit* w, const digit* a) {
    digit carry = mpShl(w, a, 1, ring.len);
    if (carry || mpCmp(w, ring.mm, ring.len) >= 0) mpSub(w, w, ring.mm, ring.len);
}

// Moduli of at most this many digits enter Montgomery's representation
// through R² mod m built by doublings and squarings; longer ones by one
// division of x·R, which then costs less than those squarings.
constexpr std::uint64_t kSquaringEntryDigits = 16;

// r2 (len digits) = R² mod m, R = 2^E with E = 32·len: from 2^(bits(m)−1)
// < m the doublings reach 2R mod m, the representation of 2, then
// left-to-right binary powering by E (squarings, and doublings for its 1
// bits) gives the representation of 2^E, which is 2^E·R = R² mod m.
void montSquareOfR(modRing& ring, digit* r2) {
    const std::uint64_t bits = mpBitLen(ring.mm, ring.k), E = 32 * ring.len;
    mpClear(r2, ring.len);
    r2[(bits - 1) / 32] = digit{1} << ((bits - 1) % 32);
    for (std::uint64_t i = bits - 1; i <= E; ++i) modDouble(ring, r2, r2);
    for (int i = 62 - __builtin_clzll(E); i >= 0; --i) {
        modSqr(ring, r2, r2);
        if ((E >> i) & 1) modDouble(ring, r2, r2);
    }
}

// Into the ring's representation: w (len digits) = x·R mod m, x of n digits.
// tmp is len digits of scratch.
void modEnter(modRing& ring, digit* w, const digit* x, std::uint64_t n, digit* tmp) {
    const std::uint64_t xk = mpSigDigits(x, n);
    if (ring.len > kSquaringEntryDigits) {
        mpScratch shifted(xk + ring.len);
        mpCopy(shifted.p + ring.len, x, xk);
        mpClear(w, ring.len);
        mpMod(w, shifted, xk + ring.len, ring.mm, ring.k);
        return;
    }
    montSquareOfR(ring, tmp);
    mpClear(w, ring.len);
    if (xk < ring.k || (xk == ring.k && mpCmp(x, ring.mm, xk) < 0))
        mpCopy(w, x, xk);
    else
        mpMod(w, x, xk, ring.mm, ring.k);
    modMul(ring, w, w, tmp);
}

// Out of the ring's representation: out (k digits) = a·R⁻¹ mod m, by a
// product with 1; tmp is len digits of scratch.
void modLeave(modRing& ring, digit* out, const digit* a, digit* tmp) {
    mpSetSmall(tmp, 1, ring.len);
    modMul(ring, tmp, a, tmp);
    mpCopy(out, tmp, ring.k);
}

// ---- Residues in radix 2^52 (AVX-512 IFMA) ---------------------------------
// Residues of n limbs of 52 bits with 2^(52n) > 4m, padded to whole blocks of
// eight limbs, in the almost-Montgomery form: a·R mod m plus possibly m, for
// R = 2^(52n). The power is formed wholly in this form; the base enters by
// one division of x·R and leaves by a product with 1, which lands at most
// on m itself.
#if defined(ZOLT_LIMB64)
struct ifmaRing {
    std::uint64_t len, n;  // digits of a residue (16 per block), limbs used
    ifmaMulFn mul;
    const limb52* m;
    std::uint64_t k0;  // −m⁻¹ mod 2^52
};

constexpr std::uint64_t kMask52 = (std::uint64_t{1} << 52) - 1;

// Limbs of 52 bits used for a modulus of `bits` bits.
std::uint64_t ifmaLimbs(std::uint64_t bits) {
    return (bits + 2 + 51) / 52;
}

// Whether an odd modulus of k significant digits and `bits` bits takes the
// radix-2^52 ring.
bool useIfma(std::uint64_t k, std::uint64_t bits) {
    const powModTuning& t = tuning;
    if (!t.ifma || k < t.ifmaDigits || k > t.ifmaMaxDigits) return false;
    if (!cpuHasAvx512Ifma() || cpuPortableForced()) return false;
    const std::uint64_t blocks = (ifmaLimbs(bits) + 7) / 8;
    return blocks <= kIfmaMaxBlocks && ifmaMontMul(static_cast<unsigned>(blocks)) != nullptr;
}

// out (total limbs) = x (k digits) cut into 52-bit limbs.
void toLimbs52(limb52* out, const digit* x, std::uint64_t k, std::uint64_t total) {
    u128 acc = 0;
    unsigned have = 0;
    std::uint64_t j = 0;
    for (std::uint64_t i = 0; i < k; ++i) {
        acc |= static_cast<u128>(x[i]) << have;
        have += 32;
        if (have >= 52) {
            out[j++] = static_cast<std::uint64_t>(acc) & kMask52;
            acc >>= 52;
            have -= 52;
        }
    }
    if (have > 0) out[j++] = static_cast<std::uint64_t>(acc);
    while (j < total) out[j++] = 0;
}

// out (k digits) = the low 32k bits of a (limbs of 52 bits, n of them).
void fromLimbs52(digit* out, const limb52* a, std::uint64_t n, std::uint64_t k) {
    u128 acc = 0;
    unsigned have = 0;
    std::uint64_t j = 0;
    for (std::uint64_t i = 0; i < k; ++i) {
        while (have < 32 && j < n) {
            acc |= static_cast<u128>(a[j++]) << have;
            have += 52;
        }
        out[i] = static_cast<digit>(acc);
        acc >>= 32;
        have = have > 32 ? have - 32 : 0;
    }
}

void modMul(ifmaRing& ring, digit* w, const digit* a, const digit* b) {
    using ops = limbOps<std::uint64_t>;
    ring.mul(ops::of(w), ops::of(a), ops::of(b), ring.m, ring.k0, ring.n);
}

void modSqr(ifmaRing& ring, digit* w, const digit* a) {
    modMul(ring, w, a, a);
}
#endif

// ---- Residues modulo 2^s ------------------------------------------------------
// Numbers of len = ⌈s/32⌉ digits, the top digit masked to the bits below
// 2^s; each product keeps the low half of a product (mulLow).

// Digits of scratch for mulLow of n digits.
std::uint64_t lowScratchDigits(std::uint64_t n) {
    return 2 * n + 8;
}

// w (n digits) = a·b mod 2^(32n) (a, b of n digits); a = b squares. w must
// not overlap a, b or scratch (lowScratchDigits(n) digits). Short lengths by
// rows of the schoolbook product cut at the n-th digit; long ones split at
// h = ⌈n/2⌉: a0·b0 in full (mpMul/mpSqr), and the two cross products
// a0·b1 and a1·b0 only below 2^(32(n−h)), recursively; a square needs one
// cross product, doubled.
#if defined(ZOLT_LIMB64)
// t (L limbs) = a·b mod 2^(64L), by rows cut at the L-th limb; a = b takes
// each product below the diagonal once, doubled, then the squares of the
// limbs (as limbSqr, on the low half only).
void limbMulLow(aliasLimb* t, const aliasLimb* a, const aliasLimb* b, std::uint64_t L) {
    for (std::uint64_t j = 0; j < L; ++j) t[j] = 0;
    if (a != b) {
        for (std::uint64_t i = 0; i < L; ++i) {
            const std::uint64_t bi = b[i];
            std::uint64_t c = 0;
            for (std::uint64_t j = 0; j + i < L; ++j) {
                u128 p = static_cast<u128>(a[j]) * bi + t[i + j] + c;
                t[i + j] = static_cast<std::uint64_t>(p);
                c = static_cast<std::uint64_t>(p >> 64);
            }
        }
        return;
    }
    for (std::uint64_t i = 0; 2 * i + 1 < L; ++i) {
        const std::uint64_t ai = a[i];
        std::uint64_t c = 0;
        for (std::uint64_t j = i + 1; i + j < L; ++j) {
            u128 p = static_cast<u128>(a[j]) * ai + t[i + j] + c;
            t[i + j] = static_cast<std::uint64_t>(p);
            c = static_cast<std::uint64_t>(p >> 64);
        }
    }
    std::uint64_t top = 0;
    for (std::uint64_t j = 0; j < L; ++j) {
        std::uint64_t v = t[j];
        t[j] = (v << 1) | top;
        top = v >> 63;
    }
    std::uint64_t c = 0;
    for (std::uint64_t i = 0; 2 * i < L; ++i) {
        u128 sq = static_cast<u128>(a[i]) * a[i];
        u128 lo = static_cast<u128>(t[2 * i]) + static_cast<std::uint64_t>(sq) + c;
        t[2 * i] = static_cast<std::uint64_t>(lo);
        if (2 * i + 1 == L) break;
        u128 hi = static_cast<u128>(t[2 * i + 1]) + static_cast<std::uint64_t>(sq >> 64) +
                  static_cast<std::uint64_t>(lo >> 64);
        t[2 * i + 1] = static_cast<std::uint64_t>(hi);
        c = static_cast<std::uint64_t>(hi >> 64);
    }
}
#endif

void mulLow(digit* w, const digit* a, const digit* b, std::uint64_t n, digit* scratch) {
    if (n < tuning.lowSplitDigits) {
#if defined(ZOLT_LIMB64)
        // The limb rows need whole, aligned limbs: the residues of the ring
        // are, pieces of the inverse's lifting may not be.
        const auto at = [](const digit* p) { return reinterpret_cast<std::uintptr_t>(p); };
        if (n % 2 == 0 && ((at(w) | at(a) | at(b)) & 7) == 0) {
            using ops = limbOps<std::uint64_t>;
            limbMulLow(ops::of(w), ops::of(a), ops::of(b), n / 2);
            return;
        }
#endif
        mpClear(w, n);
        for (std::uint64_t i = 0; i < n; ++i) mpAddMulDigit(w + i, a, b[i], n - i);
        return;
    }
    // h even keeps the halves of even lengths even, for the limb rows.
    const std::uint64_t h = ((n + 1) / 2 + 1) & ~std::uint64_t{1}, l = n - h;
    if (a == b)
        mpSqr(scratch, a, h);
    else
        mpMul(scratch, a, b, h);
    mpCopy(w, scratch, n);
    mulLow(scratch, a, b + h, l, scratch + l);
    mpAddInto(w + h, l, scratch, l);
    if (a != b) mulLow(scratch, a + h, b, l, scratch + l);
    mpAddInto(w + h, l, scratch, l);
}

// Residues modulo 2^s in len digits (⌈s/32⌉, rounded up to whole 64-bit
// limbs on the limb kernel), the bits from s on kept zero.
struct pow2Ring {
    std::uint64_t s, len;
    digit *prod, *scratch;  // len and lowScratchDigits(len) digits

    static std::uint64_t digitsFor(std::uint64_t s) {
        const std::uint64_t d = (s + 31) / 32;
#if defined(ZOLT_LIMB64)
        return (d + 1) / 2 * 2;
#else
        return d;
#endif
    }
    static std::uint64_t ringDigits(std::uint64_t len) {
        return len + lowScratchDigits(len);
    }

    pow2Ring(std::uint64_t bits, digit* pool)
        : s(bits), len(digitsFor(bits)), prod(pool), scratch(pool + len) {}
};

// w (len digits) = u mod 2^s.
void truncateBits(digit* w, std::uint64_t s, std::uint64_t len) {
    const std::uint64_t d = s / 32;
    if (d >= len) return;
    w[d] &= (digit{1} << (s % 32)) - 1;
    mpClear(w + d + 1, len - d - 1);
}

void modMul(pow2Ring& ring, digit* w, const digit* a, const digit* b) {
    mulLow(ring.prod, a, b, ring.len, ring.scratch);
    truncateBits(ring.prod, ring.s, ring.len);
    mpCopy(w, ring.prod, ring.len);
}

void modSqr(pow2Ring& ring, digit* w, const digit* a) {
    modMul(ring, w, a, a);
}

// y (n digits) = o⁻¹ mod 2^(32n) for odd o (n digits) by Newton's iteration
// y ← y·(2 − o·y), which doubles the correct low digits (Hensel lifting);
// scratch holds 2n + lowScratchDigits(n) digits.
void inverseModPower(digit* y, const digit* o, std::uint64_t n, digit* scratch) {
    digit* t = scratch;
    digit* u = scratch + n;
    digit* rest = scratch + 2 * n;
    mpClear(y, n);
    y[0] = static_cast<digit>(0 - negInverse<digit>(o[0]));
    std::uint64_t steps[64], count = 0;
    for (std::uint64_t p = n; p > 1; p = (p + 1) / 2) steps[count++] = p;
    while (count-- > 0) {
        const std::uint64_t p = steps[count];
        mulLow(t, o, y, p, rest);  // o·y = 1 mod 2^(32·p/2)
        mpClear(u, p);
        u[0] = 2;
        mpSub(t, u, t, p);  // 2 − o·y
        mulLow(u, y, t, p, rest);
        mpCopy(y, u, p);
    }
}

// ---- Exponentiation ---------------------------------------------------------

// The cases without a product, for an exponent of b bits: e = 0 gives
// 1 mod m (1 for m = 0), a zero modulus gives 0, e = 1 gives x mod m.
// Returns true when w holds the result.
bool powWithoutProducts(digit* w, const digit* x, const digit* m, std::uint64_t b,
                        std::uint64_t n) {
    if (b == 0) {
        if (n != 0) mpSetSmall(w, mpCmpSmall(m, 1, n) == 0 ? 0 : 1, n);
        return true;
    }
    if (mpAllZero(m, n)) {
        mpClear(w, n);
        return true;
    }
    if (b == 1) {
        const std::uint64_t k = mpSigDigits(m, n);
        mpScratch t(k);
        mpMod(t, x, n, m, k);
        mpCopy(w, t, k);
        mpClear(w + k, n - k);
        return true;
    }
    return false;
}

// acc = xr^e for an exponent of b >= 2 bits, square-and-multiply from the
// bit below the top one down.
template <class Ring>
void powBinary(Ring& ring, digit* acc, const digit* xr, const digit* e, std::uint64_t b) {
    mpCopy(acc, xr, ring.len);
    for (std::uint64_t i = b - 1; i-- > 0;) {
        mpCheckInterrupt();
        modSqr(ring, acc, acc);
        if (bitAt(e, i)) modMul(ring, acc, acc, xr);
    }
}

// Digits of the table of powWindow for windows of width bits.
std::uint64_t tableDigits(unsigned width, std::uint64_t len) {
    return width <= 1 ? 0 : ((std::uint64_t{1} << (width - 1)) + 1) * len;
}

// acc = xr^e for an exponent of b bits with windows of up to width bits;
// table holds tableDigits(width, len) digits.
// 1. Table of the odd powers: g[i] = xr^(2i+1), i < 2^(width−1).
// 2. From the top bit down: a 0 bit outside a window squares; a 1 bit opens
//    the window of up to width bits ending in its lowest 1 bit, value v.
//    Each bit of the window squares, then the window multiplies by
//    g[(v−1)/2]. Until the first window acc is one, and neither squaring nor
//    multiplying it is needed: it takes g's entry.
template <class Ring>
void powWindow(Ring& ring, digit* acc, const digit* xr, const digit* e, std::uint64_t b,
               unsigned width, digit* table) {
    const std::uint64_t k = ring.len, entries = std::uint64_t{1} << (width - 1);
    // 1.
    digit* x2 = table;
    digit* g = table + k;
    mpCopy(g, xr, k);
    if (entries > 1) {
        modSqr(ring, x2, xr);
        for (std::uint64_t i = 1; i < entries; ++i) modMul(ring, g + i * k, g + (i - 1) * k, x2);
    }
    // 2. Bits i−1 .. 0 are still to scan.
    bool one = true;
    for (std::uint64_t i = b; i-- > 0;) {
        mpCheckInterrupt();  // a window, or a square between windows
        if (!bitAt(e, i)) {
            if (!one) modSqr(ring, acc, acc);
            continue;
        }
        std::uint64_t low = i + 1 >= width ? i + 1 - width : 0;
        while (!bitAt(e, low)) ++low;
        std::uint64_t v = 0;
        for (std::uint64_t j = i + 1; j-- > low;) {
            v = 2 * v + bitAt(e, j);
            if (!one) modSqr(ring, acc, acc);
        }
        const digit* gv = g + (v - 1) / 2 * k;
        if (one) {
            mpCopy(acc, gv, k);
            one = false;
        } else {
            modMul(ring, acc, acc, gv);
        }
        i = low;
    }
}

// acc = xr^e (b >= 2 bits) in any ring, by windows or, for short exponents
// and when binary is set, square-and-multiply; table as in powWindow.
template <class Ring>
void powIn(Ring& ring, digit* acc, const digit* xr, const digit* e, std::uint64_t b, unsigned width,
           digit* table) {
    if (width <= 1)
        powBinary(ring, acc, xr, e, b);
    else
        powWindow(ring, acc, xr, e, b, width, table);
}

// The window width for an exponent of b bits; 1 (square-and-multiply)
// when binary is set.
unsigned widthFor(std::uint64_t b, bool binary) {
    return binary ? 1 : windowWidth(b);
}

#if defined(ZOLT_LIMB64)
// powOdd in the radix-2^52 ring, for m of `bits` bits and windows of up to
// width bits.
void powOddIfma(digit* out, const digit* x, std::uint64_t n, const digit* e, std::uint64_t b,
                const digit* m, std::uint64_t k, std::uint64_t bits, unsigned width) {
    using ops = limbOps<std::uint64_t>;
    const std::uint64_t limbs = ifmaLimbs(bits), blocks = (limbs + 7) / 8, len = 16 * blocks;
    mpScratch pool(4 * len + tableDigits(width, len));
    digit* mr = pool.p;
    digit* xr = mr + len;
    digit* acc = xr + len;
    digit* one = acc + len;
    toLimbs52(ops::of(mr), m, k, 8 * blocks);
    const std::uint64_t m0 = m[0] | (k > 1 ? std::uint64_t{m[1]} << 32 : 0);
    ifmaRing ring{len, limbs, ifmaMontMul(static_cast<unsigned>(blocks)), ops::of(mr),
                  negInverse<std::uint64_t>(m0) & kMask52};
    // x·R mod m by one division.
    const std::uint64_t xk = mpSigDigits(x, n), shift = 52 * limbs, sk = xk + shift / 32 + 1;
    {
        mpScratch shifted(sk), r(k);
        mpCopy(shifted, x, xk);
        mpClear(shifted + xk, sk - xk);
        mpShl(shifted, shifted, shift, sk);
        mpMod(r, shifted, sk, m, k);
        toLimbs52(ops::of(xr), r, k, 8 * blocks);
    }
    powIn(ring, acc, xr, e, b, width, one + len);
    // acc·R⁻¹ mod m lies in [0, m]: m itself stands for 0.
    toLimbs52(ops::of(one), nullptr, 0, 8 * blocks);
    ops::of(one)[0] = 1;
    modMul(ring, acc, acc, one);
    fromLimbs52(out, ops::of(acc), limbs, k);
    if (mpCmp(out, m, k) >= 0) mpSub(out, out, m, k);
}
#endif

// out (k digits) = x^e mod m for odd m > 1 of k significant digits, x of n
// digits, e of b >= 2 bits; one pool holds every array.
void powOdd(digit* out, const digit* x, std::uint64_t n, const digit* e, std::uint64_t b,
            const digit* m, std::uint64_t k, bool binary) {
    const unsigned width = widthFor(b, binary);
#if defined(ZOLT_LIMB64)
    const std::uint64_t bits = mpBitLen(m, k);
    if (useIfma(k, bits)) {
        powOddIfma(out, x, n, e, b, m, k, bits, width);
        return;
    }
#endif
    const std::uint64_t len = residueDigits(k);
    mpScratch pool(modRing::ringDigits(len) + 3 * len + tableDigits(width, len));
    modRing ring(m, k, pool.p);
    digit* xr = pool.p + modRing::ringDigits(len);
    digit* acc = xr + len;
    digit* tmp = acc + len;
    modEnter(ring, xr, x, n, tmp);
    powIn(ring, acc, xr, e, b, width, tmp + len);
    modLeave(ring, out, acc, tmp);
}

// out (⌈s/32⌉ digits) = x^e mod 2^s, s >= 1, x and e of n digits, e of
// b >= 2 bits.
// 1. x mod 2^s = 0 gives 0. An even x = 2^t·u gives 0 when t·e >= s; else e
//    is below s and the power is formed as it is.
// 2. An odd x lies in the unit group modulo 2^s, whose exponent (Carmichael's
//    λ) divides 2^max(s−2, 1): e reduces modulo that power of two. e' = 0
//    gives 1, e' = 1 gives x.
// 3. The power with products cut to s bits.
void powPow2(digit* out, const digit* x, std::uint64_t n, const digit* e, std::uint64_t b,
             std::uint64_t s, bool binary) {
    const std::uint64_t len = (s + 31) / 32, rl = pow2Ring::digitsFor(s);
    // 1.
    mpScratch xs(rl), reduced(rl);
    mpCopy(xs, x, rl < n ? rl : n);
    truncateBits(xs, s, rl);
    mpClear(out, len);
    if (mpAllZero(xs, rl)) return;
    const digit* ex = e;
    if ((xs[0] & 1) == 0) {
        std::uint64_t t = 0;
        while (bitAt(xs, t) == 0) ++t;
        if (b > 63) return;
        std::uint64_t ev = 0;
        for (std::uint64_t i = 0; i < b; ++i) ev |= std::uint64_t{bitAt(e, i)} << i;
        if (ev >= (s + t - 1) / t) return;  // t·e >= s
    } else {
        // 2.
        const std::uint64_t r = s > 3 ? s - 2 : 1;
        const std::uint64_t rd = (r + 31) / 32;
        mpCopy(reduced, e, rd < n ? rd : n);
        truncateBits(reduced, r, rd);
        ex = reduced.p;
        b = mpBitLen(reduced, rd);
        if (b <= 1) {
            if (b == 0)
                out[0] = 1;
            else
                mpCopy(out, xs, len);
            return;
        }
    }
    // 3.
    const unsigned width = widthFor(b, binary);
    mpScratch pool(pow2Ring::ringDigits(rl) + rl + tableDigits(width, rl));
    pow2Ring ring(s, pool.p);
    digit* acc = pool.p + pow2Ring::ringDigits(rl);
    powIn(ring, acc, xs, ex, b, width, acc + rl);
    mpCopy(out, acc, len);
}

// out (k digits) = the r < m = 2^s·o with r = a mod o and r = c mod 2^s, for
// odd o of ko digits, a < o, c < 2^s (⌈s/32⌉ digits): Garner's form of the
// Chinese remainder theorem, r = a + o·((c − a)·o⁻¹ mod 2^s).
void combine(digit* out, std::uint64_t k, const digit* a, const digit* o, std::uint64_t ko,
             const digit* c, std::uint64_t s) {
    const std::uint64_t len = (s + 31) / 32;
    const digit mask = s % 32 ? (digit{1} << (s % 32)) - 1 : ~digit{0};
    mpScratch pool(5 * len + lowScratchDigits(len) + ko + len);
    digit* ol = pool.p;  // o mod 2^(32·len), then (c − a)·o⁻¹
    digit* inv = ol + len;
    digit* d = inv + len;
    digit* r = d + len;  // ko + len digits
    digit* scratch = r + ko + len;
    mpCopy(ol, o, len < ko ? len : ko);
    inverseModPower(inv, ol, len, scratch);
    mpClear(d, len);
    mpCopy(d, a, len < ko ? len : ko);
    mpSub(d, c, d, len);
    d[len - 1] &= mask;
    mulLow(ol, d, inv, len, scratch);
    ol[len - 1] &= mask;
    mpMulUnbalanced(r, o, ko, ol, len);
    mpAddInto(r, ko + len, a, ko);
    mpCopy(out, r, k);
}

// w = x^e mod m (e of b >= 2 bits, m not zero) on the residues of m's
// significant length k, w written last.
// 1. m = 1 gives 0; an odd m takes Montgomery's representation.
// 2. An even m = 2^s·o, o odd: the power modulo 2^s and, for o > 1, modulo o,
//    joined by the Chinese remainder theorem.
void powMod(digit* w, const digit* x, const digit* e, std::uint64_t b, const digit* m,
            std::uint64_t n, bool binary) {
    const std::uint64_t k = mpSigDigits(m, n);
    mpScratch result(k);
    // 1.
    if (k == 1 && m[0] == 1) {
        // result stays 0
    } else if (m[0] & 1) {
        powOdd(result, x, n, e, b, m, k, binary);
    } else {
        // 2.
        std::uint64_t s = 0;
        while (bitAt(m, s) == 0) ++s;
        const std::uint64_t len = (s + 31) / 32, ko = mpSigDigits(m + s / 32, k - s / 32);
        mpScratch o(ko + 1), c(len);
        mpShr(o, m + s / 32, s % 32, ko);
        const std::uint64_t kodd = mpSigDigits(o, ko);
        powPow2(c, x, n, e, b, s, binary);
        if (kodd == 1 && o[0] == 1) {
            mpCopy(result, c, len);
        } else {
            mpScratch a(kodd);
            powOdd(a, x, n, e, b, o, kodd, binary);
            combine(result, k, a, o, kodd, c, s);
        }
    }
    mpCopy(w, result, k);
    mpClear(w + k, n - k);
}

}  // namespace

powModTuning currentPowModTuning() {
    return tuning;
}

// The split product modulo 2^s halves its length: four digits at least.
void setPowModTuning(const powModTuning& t) {
    tuning = t;
    tuning.lowSplitDigits = tuning.lowSplitDigits < 4 ? 4 : tuning.lowSplitDigits;
}

powModTuning defaultPowModTuning() {
    return kDefaultTuning;
}

// w = x^e mod m, all n digits; w may be x, e or m (written last).
// 1. Exponents 0 and 1 and the zero modulus need no products.
// 2. The window width follows the exponent's bit length b; below 16 bits
//    (width <= 1) square-and-multiply.
// 3. Sliding windows on the residue of x.
int mpPowMod(digit* w, const digit* x, const digit* e, const digit* m, std::uint64_t n) {
    // 1.
    std::uint64_t b = mpBitLen(e, n);
    if (powWithoutProducts(w, x, m, b, n)) return b <= 1 ? 1 : 0;
    // 2., 3.
    powMod(w, x, e, b, m, n, windowWidth(b) <= 1);
    return 0;
}

// w = x^e mod m by square-and-multiply; same contract as mpPowMod.
void mpPowModBinary(digit* w, const digit* x, const digit* e, const digit* m, std::uint64_t n) {
    std::uint64_t b = mpBitLen(e, n);
    if (powWithoutProducts(w, x, m, b, n)) return;
    powMod(w, x, e, b, m, n, true);
}

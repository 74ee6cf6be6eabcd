// Multiplication: the entry points choose the method by the length of the
// shorter factor. From small to large: the schoolbook product on 64-bit limbs,
// Karatsuba, Toom-3, Toom-4 and Toom-6 (mul_toom.cpp) and a three-prime
// number-theoretic transform (mul_ntt.cpp). Unequal factors go by the
// unbalanced Toom methods (Toom-4/3, Toom-3/2, Toom-4/2), chosen by the ratio
// of the lengths; a factor much longer than the other is cut into pieces of
// twice the shorter one's length (of its length below the unbalanced Toom
// methods), so an unbalanced product costs a few products of the shorter
// size, never one of the longer size. In the transform's range the pieces
// are chosen to fill power-of-two transforms (nttPieceLength).
#include <bit>
#include <utility>

#include "digits/assert.h"
#include "digits/digits.h"
#include "digits/kernels.h"
#include "digits/mulinternal.h"
#include "digits/tuning.h"

namespace {

// Thresholds in significant digits of the shorter factor, measured on this
// machine (AMD EPYC, GCC -O3) with a timing loop that runs each size with the
// method switched on at the top level and off, seven runs each, best time
// kept, cross-checked with build/bench/zolt_bench (BM_Mul, BM_Sqr); the
// machine is shared, so the values are rounded crossovers. Remeasured on the
// mulx-adx kernels (kernels.cpp): a scan of candidate thresholds, each timed
// on products of 40 to 1250 digits (best of seven), the candidate with the
// least summed time relative to the best kept; the sums were flat within
// the noise between the neighbouring candidates named here; the ratios to
// GMP follow from `build/bench/side/zolt_side --filter 'mul/|sqr/'`:
// - Karatsuba overtakes the schoolbook from about 80 digits (56 to 96 flat;
//   below 48 its scratch and linear steps cost more than it saves);
//   remeasured on the fused schoolbook kernels (mul_basecase.S), Karatsuba
//   at the top level against the schoolbook: 1.09 at 48 digits, 1.02 at 64,
//   0.94 at 80, 0.92 at 96 and 128 (`make calibrate CALIBRATE_ARGS='--filter
//   mul.karatsubaDigits'`), so it stays at 80;
// - Toom-3 overtakes Karatsuba from about 500 digits (400 to 600 flat;
//   remeasured with the one-pass shifted additions of mul_toom.cpp: 1.14 at
//   400, 1.00 at 500, 0.88 at 600, 0.94 at 1300);
// - the transform against the Toom ladder (Toom-4 on top), each size timed
//   with the transform on at the top level against off, 15 alternating
//   samples, median ratio: its cost steps with its length (2^k or 3·2^k
//   limbs), so the ratio jumps at each length: 1.63 at 1300 digits, 0.84 at
//   1900 (a 2^11 transform nearly full), 1.49 at 2100 (just past it), 1.11
//   at 2800, 0.67 at 3100, 0.60 at 4000, 1.04 at 4500 (just past 2^12),
//   0.90 at 5000, 0.75 at 6000, 0.44 at 8000, 0.80 at 9000, 0.68 at 10381.
//   From 3000 digits it wins at every size but the one just past 2^12 limbs,
//   where it loses 4 %; below, the sizes just past each length lose up to
//   half again. Squares alike (0.81 at 3100, 1.03 at 4500, 0.89 at 5000).
//   (Measured before Toom-6, which gains 3 to 7 % from 2000 to 3000 digits.)
//   Remeasured on the vector transform at lengths 2^k only (mul_ntt.cpp,
//   productLength), 9 rounds: 1.03 at 400 digits, 0.82 at 460, 0.71 at 500
//   (a 2^9 transform nearly full), 1.14 at 514 and 1.11 at 540 (just past
//   it), 0.98 at 570, 0.92 at 600, 0.65 at 800, 0.72 at 1038, 0.61 at 1300,
//   0.45 at 1600, 0.61 at 2100, 0.37 at 3100, 0.49 at 4500, 0.33 at 10000:
//   from 600 digits on it wins at every size; squares alike (1.08 at 570,
//   0.95 at 600, 0.86 at 1030, 0.58 at 2100), so both from 600.
//   Again on today's kernels (`--filter mul.nttDigits`, 9 rounds): 1.24 at
//   300, 1.17 at 350, 0.89 to 0.95 at 400, 0.71 at 460, 0.61 at 500, 0.98 at
//   514, 0.91 at 540, 0.89 at 570, 0.76 at 600, 0.58 at 800: products from
//   400. Squares (`mul.sqrNttDigits`): 1.09 at 400, 0.85 at 460, 0.78 at
//   500, 1.21 at 514, 1.08 at 540, 1.09 at 570, 0.94 at 600, 0.66 at 800;
//   side by side with GMP the transform's square at 480 digits does not
//   gain (1.25 and 1.30 of GMP's time against 1.18 and 1.25), so squares
//   stay from 600.
// Repeat with `build/bench/zolt_calibrate --filter mul.` (make calibrate: all).
constexpr std::uint64_t kKaratsubaDigits = 80;
constexpr std::uint64_t kToomDigits = 500;
constexpr std::uint64_t kNttDigits = 400;
// Squares: the schoolbook square does half the digit products, so the
// recursive squares take over later (Karatsuba's from about 160 digits, 96
// to 240 flat); Karatsuba's square stays ahead of Toom-3's up to the
// transform (400 to 1300 flat on the new kernels). On the fused schoolbook
// square (sqr_basecase.S) Karatsuba's square at the top level against the
// schoolbook: 1.06 at 96 digits, 0.98 at 128, 0.99 at 160, 0.92 at 192,
// 0.84 at 256 (`make calibrate CALIBRATE_ARGS='--filter
// mul.sqrKaratsubaDigits'`): from 128.
constexpr std::uint64_t kSqrKaratsubaDigits = 128;
constexpr std::uint64_t kSqrToomDigits = 1300;
constexpr std::uint64_t kSqrNttDigits = 600;
// The Toom ladder above Toom-3 (mul_toom.cpp), measured on the mulx-adx
// kernels with the transform switched off: each shape timed with the method
// on at the top level against off (the method below it, or the pieces), in
// 21 alternating samples, median ratio; the machine is shared, so the values
// are rounded crossovers:
// - Toom-4 against Toom-3: 0.97 at 700 digits, 0.93 at 900, 0.91 at 1300,
//   0.96 at 2000 and 6000 (1.03 at 500);
// - Toom-3/2 and Toom-4/2 against Karatsuba and the pieces: 0.91 at
//   300x200, 0.87 at 750x500, 0.84 at 1500x1000; Toom-4/2 about even from
//   200x100 to 600x300 and 0.88 at 2000x1000; 250 is the rounded crossover;
// - Toom-4/3 against Toom-3: 0.97 at 266x200, 0.92 at 800x600, 0.87 at
//   2000x1500 (1.01 at 200x150);
// - the Toom-4 square against Karatsuba's and Toom-3's: 1.05 at 600, 1.01
//   at 900, 0.96 at 1300, even at 2000 and 4000.
// Remeasured with the one-pass shifted additions and the exact divisions by
// the cofactors of 2^64 - 1 (mul_toom.cpp), by `make calibrate` (the method
// at the top level against off, the transform off, median of per-round
// ratios):
// - Toom-4 against Toom-3: 1.02 at 500, 0.97 at 700, 0.93 at 900, 0.88 at
//   1300, 0.97 at 2000 and 0.96 at 5000; again with the three-pass half
//   sums and differences (`--filter mul.toom4`, 15 rounds, Toom-6 off):
//   0.99 at 300 (against Karatsuba), 0.985 at 500, 0.92 at 700, 0.99 at
//   900, 0.89 at 1300, 0.96 at 2000, 0.88 at 3000, 0.83 at 5000;
// - Toom-3/2 (shape 3:2) against Karatsuba: 0.95 at 100, 0.99 at 150, 0.87
//   at 200, 0.92 at 250 to 600, 0.86 at 1000; 150 keeps clear of the
//   noise at the smallest sizes;
// - Toom-4/3 (shape 4:3): 1.03 at 100 and 150, 0.95 at 200, 0.88 at 300
//   to 600;
// - the Toom-4 square against Karatsuba's: 1.06 at 300, 0.99 at 500, 0.98
//   at 700 and 900, 0.93 at 1300, 0.90 at 3000; at 1038 digits (10^4
//   decimal) 0.94 from 700 on against 1300; again with the three-pass half
//   sums: 1.02 at 300, 0.96 at 500, 0.94 at 700 to 1300, 1.00 at 2000, 0.82
//   at 3000;
// - the Toom-3 square against Karatsuba's stays within the noise (0.97 to
//   1.07) from 300 to 1600 digits, so the Toom-4 square takes over from
//   Karatsuba's directly.
// Repeat with `build/bench/zolt_calibrate --filter mul.` (each threshold
// above), and `build/bench/side/zolt_side --filter 'mul/|sqr/|mul-1:'` for
// the ratios to GMP.
// With the transform from 600 digits (9 rounds, `--filter mul.toomDigits`
// and `mul.toom4Digits`), the ladder below it is flat: Toom-3 against
// Karatsuba 1.11 at 200, 0.97 at 300, 1.09 at 400, 1.00 at 500 and 600;
// Toom-4 against the method below 0.98 at 300, 1.02 at 500, so both stay.
constexpr std::uint64_t kToom4Digits = 500;
constexpr std::uint64_t kToom32Digits = 150;
constexpr std::uint64_t kToom43Digits = 200;
constexpr std::uint64_t kSqrToom4Digits = 500;
// - Toom-6 against Toom-4 (`--filter mul.toom6`, 21 rounds): 1.11 at 700,
//   0.97 at 1000, 1.02 at 1300, 1.00 at 1600, 0.98 at 2000, 0.93 at 2500
//   and 4000; its square: 1.10 at 700, 0.99 at 1000, 1.06 at 1300, 1.03 at
//   1600, 0.92 at 2000, 0.90 at 2500, 0.96 at 4000. Its eleven products
//   do a quarter less digit work than Toom-4's seven at these sizes, but
//   its interpolation's passes eat most of it until about 2000 digits.
constexpr std::uint64_t kToom6Digits = 1600;
constexpr std::uint64_t kSqrToom6Digits = 2000;
// The transform's cost follows the product's length (its convolution), the
// Toom methods' the shorter factor's: a 2:1 product of 324 digits costs
// Toom-4/2 1.3 times GMP's time and the transform 0.9. So the transform
// takes a product from kNttProductDigits digits of both factors together, once
// the shorter one has half of kNttDigits (below, its pieces are too short
// for it). The transform against the Toom ladder (`--filter
// mul.nttProductDigits`, 2:1 shapes by the product's length, 9 rounds):
// 1.26 at 600, 1.11 at 720, 0.84 at 840, 0.80 at 960, 0.82 at 1110, 0.92
// at 1260, 0.94 at 1440, 0.66 at 1620, 0.54 at 1800. The ratios to GMP:
// `build/bench/side/zolt_side --filter 'mulg'` (balanced, 3:2 and 2:1
// shapes from 60 to 700 digits).
constexpr std::uint64_t kNttProductDigits = 840;

constexpr mulTuning kDefaultTuning = {
    kKaratsubaDigits, kToomDigits,     kNttDigits,       kSqrKaratsubaDigits, kSqrToomDigits,
    kSqrNttDigits,    kToom4Digits,    kToom32Digits,    kToom43Digits,       kSqrToom4Digits,
    kToom6Digits,     kSqrToom6Digits, kNttProductDigits};
mulTuning tuning = kDefaultTuning;

#ifdef ZOLT_LIMB64
// w[0..2m) = u[0..2m)·d; returns the carry mpLimb.
mpLimb mulLimbRow(digit* __restrict w, const digit* __restrict u, mpLimb d, std::uint64_t m) {
    mpLimb k = 0;
    for (std::uint64_t j = 0; j < m; ++j) {
        const mpDlimb t = mpDlimb{mpLoadLimb(u + 2 * j)} * d + k;
        mpStoreLimb(w + 2 * j, static_cast<mpLimb>(t));
        k = static_cast<mpLimb>(t >> 64);
    }
    return k;
}

// w[0..2m) += u[0..2m)·(d0 + d1·2^64), two rows at once; the two carry limbs
// go to w[2m..2m+4), which no earlier row reached. Each u limb is loaded once
// for two products and the carry chain runs once per two products. Both
// partial sums fit in 128 bits: (2^64-1)^2 + 2(2^64-1) = 2^128 - 1.
void addMulLimbRow2(digit* __restrict w, const digit* __restrict u, mpLimb d0, mpLimb d1,
                    std::uint64_t m) {
    mpLimb c0 = 0, c1 = 0;
    for (std::uint64_t j = 0; j < m; ++j) {
        const mpLimb uj = mpLoadLimb(u + 2 * j);
        const mpDlimb a = mpDlimb{uj} * d0 + mpLoadLimb(w + 2 * j) + c0;
        mpStoreLimb(w + 2 * j, static_cast<mpLimb>(a));
        const mpDlimb b = mpDlimb{uj} * d1 + static_cast<mpLimb>(a >> 64) + c1;
        c0 = static_cast<mpLimb>(b);
        c1 = static_cast<mpLimb>(b >> 64);
    }
    mpStoreLimb(w + 2 * m, c0);
    mpStoreLimb(w + 2 * m + 2, c1);
}

// Algorithm M on limbs: w (2m + 2k digits) = u (2m digits) · v (2k digits),
// k >= 1, the rows after the first two at a time.
void mulLimbs(digit* w, const digit* u, std::uint64_t m, const digit* v, std::uint64_t k) {
    mpStoreLimb(w + 2 * m, mulLimbRow(w, u, mpLoadLimb(v), m));
    std::uint64_t i = 1;
    for (; i + 1 < k; i += 2) {
        // A short factor times a very long one stays here: a check per two rows.
        mpCheckInterrupt();
        addMulLimbRow2(w + 2 * i, u, mpLoadLimb(v + 2 * i), mpLoadLimb(v + 2 * i + 2), m);
    }
    if (i < k)
        mpStoreLimb(w + 2 * (m + i), mpAddMulLimbRow(w + 2 * i, u, mpLoadLimb(v + 2 * i), m));
}
#endif

// Karatsuba's product for un >= vn > h = ⌈un/2⌉ (Knuth, TAOCP vol. 2, §4.3.3,
// the subtractive form): with u = u1·B^h + u0 and v = v1·B^h + v0,
//   u·v = z2·B^2h + (z0 + z2 - (u0-u1)(v0-v1))·B^h + z0,
// z0 = u0·v0, z2 = u1·v1. The scratch s holds karatsubaScratch(un) digits.
// Plan:
//   1. z0 into w[0..2h), z2 into w[2h..un+vn).
//   2. |u0 - u1|, |v0 - v1| and their product z1, with its sign.
//   3. z0 + z2 ∓ z1 added into w at h (mpKaratsubaCombine).
void karatsuba(digit* w, const digit* u, std::uint64_t un, const digit* v, std::uint64_t vn,
               digit* s);

std::uint64_t karatsubaScratch(std::uint64_t un) {
    // 4h + 2 digits a level, h <= (un + 1)/2: below 4·un + 6 per level, and
    // there are fewer levels than bits in un.
    return 4 * un + 6 * (static_cast<std::uint64_t>(std::bit_width(un)) + 1);
}

// Karatsuba's scratch on the stack up to 8 KiB: products to about 500 digits.
constexpr std::uint64_t kKaratsubaStackDigits = 2048;

// The product inside the recursion: the shared scratch serves Karatsuba; the
// other methods come through the dispatcher, which allocates their own.
void mulRec(digit* w, const digit* u, std::uint64_t un, const digit* v, std::uint64_t vn, digit* s);

void mulDispatch(digit* w, const digit* u, std::uint64_t un, const digit* v, std::uint64_t vn);

// Whether the transform takes u·v (un >= vn): by the shorter factor, or by
// both lengths together once the shorter one is half the way there.
bool nttShape(std::uint64_t un, std::uint64_t vn) {
    return vn >= tuning.nttDigits ||
           (2 * vn >= tuning.nttDigits && un + vn >= tuning.nttProductDigits);
}

// Whether the dispatcher would take Karatsuba for un >= vn > ⌈un/2⌉: then
// the recursion stays in Karatsuba's shared scratch. The unbalanced Toom
// methods apply from a ratio of 23/20 on.
bool karatsubaShape(std::uint64_t un, std::uint64_t vn) {
    if (vn >= tuning.toomDigits || vn >= tuning.toom4Digits || vn >= tuning.toom6Digits ||
        nttShape(un, vn))
        return false;
    if (20 * un < 23 * vn) return true;
    return vn < tuning.toom43Digits && vn < tuning.toom32Digits;
}

void karatsuba(digit* w, const digit* u, std::uint64_t un, const digit* v, std::uint64_t vn,
               digit* s) {
    MP_ASSERT(un >= vn && vn > (un + 1) / 2);
    const std::uint64_t h = (un + 1) / 2, n1 = un - h, m1 = vn - h;
    // 1.
    mulRec(w, u, h, v, h, s);
    mulRec(w + 2 * h, u + h, n1, v + h, m1, s);
    // 2. Layout of s: z1 [0, 2h), gap, du and dv [2h+1, 4h+2), then the
    // children's scratch.
    digit* z1 = s;
    digit* du = s + 2 * h + 1;
    digit* dv = du + h;
    const int sign = mpAbsDiff(du, u, h, u + h, n1) ^ mpAbsDiff(dv, v, h, v + h, m1);
    mulRec(z1, du, h, dv, h, s + 4 * h + 2);
    // 3.
    mpKaratsubaCombine(w, un + vn, h, z1, sign);
}

void mulRec(digit* w, const digit* u, std::uint64_t un, const digit* v, std::uint64_t vn,
            digit* s) {
    if (un < vn) {
        std::swap(u, v);
        std::swap(un, vn);
    }
    if (vn == 0)
        mpClear(w, un);
    else if (vn < tuning.karatsubaDigits)
        mpMulBasecase(w, u, un, v, vn);
    else if (vn > (un + 1) / 2 && karatsubaShape(un, vn))
        karatsuba(w, u, un, v, vn, s);
    else
        mulDispatch(w, u, un, v, vn);
}

// un >= 2·vn - 1: pieces of vn digits of u, each a balanced product, added
// into w at their offsets. With wide set (un > 5/2·vn), pieces of 2·vn
// digits while more than 5/2·vn digits are left, then the rest (over vn/2
// digits) in one: each is a product for the unbalanced Toom methods.
void mulPieces(digit* w, const digit* u, std::uint64_t un, const digit* v, std::uint64_t vn,
               bool wide) {
    const std::uint64_t step = wide ? 2 * vn : vn;
    std::uint64_t len = step;
    mulDispatch(w, u, len, v, vn);
    mpScratch p(vn + (wide ? 5 * vn / 2 + 1 : vn));
    for (std::uint64_t off = len; off < un; off += len) {
        const std::uint64_t left = un - off;
        len = wide ? (left > 5 * vn / 2 ? step : left) : (left < vn ? left : vn);
        mulDispatch(p, v, vn, u + off, len);
        mpCopy(w + off + vn, p + vn, len);
        mpAddInto(w + off, vn + len, p, vn);
    }
}

// The cost of a transform product whose convolution has cn limbs, in units
// of butterflies: N·log2 N at the power of two N >= cn (the vector
// kernel's lengths, mul_ntt.cpp).
std::uint64_t nttCost(std::uint64_t cn) {
    const std::uint64_t n = std::bit_ceil(cn < 2 ? std::uint64_t{2} : cn);
    return n * static_cast<std::uint64_t>(std::bit_width(n));
}

// From kCompactLimbs limbs on, a transform's working memory (four arrays of
// its length) is what a huge computation runs short of: the whole is taken
// only when it does a sixth fewer butterflies than the pieces, and pieces
// stay below that length when a shorter choice exists (factorial(10^6)
// peaked at 19.1 MiB with pieces of 2^18-limb transforms, 17.6 MiB with
// pieces of 2^16 limbs, for 0.29–0.31 of GMP's time either way).
constexpr std::uint64_t kCompactLimbs = std::uint64_t{1} << 17;

// The piece length for u·v by transforms (un >= vn): u whole, or in pieces
// that each fill a power-of-two transform, whichever the cost model says
// does fewer butterflies. The whole product's transform can be nearly twice
// as long as it needs, pieces fill theirs; far beyond the shorter factor's
// length, shorter pieces also have shorter transforms (log N) and less
// working memory. Returns un for the whole. With the whole product up to 16
// times the shorter factor and pieces of that factor beyond (before):
// 1:3 at 1038 digits 0.79 of GMP, after 0.49; 1:10 0.48 and 0.49, 1:2
// (whole either way) 0.55 (`build/bench/side/zolt_side --filter mul-1`).
std::uint64_t nttPieceLength(std::uint64_t un, std::uint64_t vn) {
    const std::uint64_t ul = (un + 1) / 2, vl = (vn + 1) / 2;
    std::uint64_t best = un, bestCost = nttCost(ul + vl - 1);
    if (ul + vl - 1 >= kCompactLimbs) bestCost += bestCost / 5;
    for (std::uint64_t n = std::bit_ceil(2 * vl); n < ul + vl - 1; n *= 2) {
        if (n >= kCompactLimbs && best != un) break;
        const std::uint64_t len = 2 * (n - vl + 1), q = un / len, r = un - q * len;
        const std::uint64_t cost = q * nttCost(n) + (r ? nttCost((r + 1) / 2 + vl - 1) : 0);
        if (cost < bestCost) best = len, bestCost = cost;
    }
    return best;
}

// u·v by transforms, u in pieces of len digits (the last one shorter), each
// product added into w at its offset.
void mulNttPieces(digit* w, const digit* u, std::uint64_t un, const digit* v, std::uint64_t vn,
                  std::uint64_t len) {
    mpMulNtt(w, u, len, v, vn);
    mpScratch p(vn + len);
    for (std::uint64_t off = len; off < un; off += len) {
        const std::uint64_t n = un - off < len ? un - off : len;
        mulDispatch(p, u + off, n, v, vn);
        mpCopy(w + off + vn, p + vn, n);
        mpAddInto(w + off, vn + n, p, vn);
    }
}

// The unbalanced Toom methods and Toom-4 by the ratio un/vn (un >= vn):
// nearly balanced (below 23/20) Toom-4, up to 7/5 Toom-4/3 (natural ratio
// 4/3), up to 7/4 Toom-3/2 (3/2), above Toom-4/2 (2), each from its
// threshold. Returns 0 when none applies.
int mulToomByRatio(digit* w, const digit* u, std::uint64_t un, const digit* v, std::uint64_t vn) {
    if (20 * un < 23 * vn) {
        if (vn >= tuning.toom6Digits && mpMulToom6(w, u, un, v, vn)) return 1;
        return vn >= tuning.toom4Digits && mpMulToomPQ(w, u, un, 4, v, vn, 4);
    }
    if (5 * un < 7 * vn) return vn >= tuning.toom43Digits && mpMulToomPQ(w, u, un, 4, v, vn, 3);
    if (vn < tuning.toom32Digits) return 0;
    if (4 * un < 7 * vn) return mpMulToomPQ(w, u, un, 3, v, vn, 2);
    return mpMulToomPQ(w, u, un, 4, v, vn, 2);
}

// un >= vn >= 1 not required: orders the factors, then chooses the method.
void mulDispatch(digit* w, const digit* u, std::uint64_t un, const digit* v, std::uint64_t vn) {
    mpCheckInterrupt();
    if (un < vn) {
        std::swap(u, v);
        std::swap(un, vn);
    }
    if (vn == 0) {
        mpClear(w, un);
    } else if (vn < tuning.karatsubaDigits) {
        mpMulBasecase(w, u, un, v, vn);
    } else if (nttShape(un, vn)) {
        const std::uint64_t len = nttPieceLength(un, vn);
        if (len >= un)
            mpMulNtt(w, u, un, v, vn);
        else
            mulNttPieces(w, u, un, v, vn, len);
    } else if (vn >= tuning.toom32Digits && vn < tuning.nttDigits && 2 * un > 5 * vn) {
        mulPieces(w, u, un, v, vn, true);
    } else if (mulToomByRatio(w, u, un, v, vn)) {
    } else if (vn <= (un + 1) / 2) {
        mulPieces(w, u, un, v, vn, false);
    } else if (vn >= tuning.toomDigits && vn > 2 * ((un + 2) / 3)) {
        mpMulToom3(w, u, un, v, vn);
    } else {
        mpStackScratch<kKaratsubaStackDigits> s(karatsubaScratch(un));
        karatsuba(w, u, un, v, vn, s);
    }
}

}  // namespace

// Schoolbook product (Knuth, TAOCP vol. 2, §4.3.1, Algorithm M), one row per
// digit (mpLimb) of the shorter factor v. On 64-bit limbs the even-length parts
// uE, vE of the factors are multiplied mpLimb by mpLimb; an odd top digit of u or
// v adds one digit row: u·v = uE·vE + u_top·vE·B^ue + v_top·u·B^ve.
void mpMulBasecasePortable(digit* w, const digit* u, std::uint64_t un, const digit* v,
                           std::uint64_t vn) {
#ifdef ZOLT_LIMB64
    if (vn >= 2) {
        const std::uint64_t ue = un & ~std::uint64_t{1}, ve = vn & ~std::uint64_t{1};
        mulLimbs(w, u, ue / 2, v, ve / 2);
        mpClear(w + ue + ve, un + vn - ue - ve);
        if (un != ue) w[ue + ve] = mpAddMulDigit(w + ue, v, u[ue], ve);
        if (vn != ve) w[ve + un] = mpAddMulDigit(w + ve, u, v[ve], un);
        return;
    }
#endif
    mpClear(w, un + vn);
    for (std::uint64_t i = 0; i < vn; ++i)
        if (v[i]) w[i + un] = mpAddMulDigit(w + i, u, v[i], un);
}

void mpMulBasecase(digit* w, const digit* u, std::uint64_t un, const digit* v, std::uint64_t vn) {
    mpKernels->mulBasecase(w, u, un, v, vn);
}

// In units of X = B^h, with z0 = L0 + H0·X and z2 = L2 + H2·X (H2 of hn =
// wn - 3h <= h digits), the middle term adds L0 + L2 + H0 at X and H0 + H2
// + L2 at X²: T = H0 + L2 serves both, three passes of h digits instead of
// a copy and three passes of 2h (the form of GMP's documented toom22
// interpolation). Everything is modulo B^wn, where the exact result lies,
// so carries and borrows out of the top cancel.
void mpKaratsubaCombine(digit* w, std::uint64_t wn, std::uint64_t h, const digit* z1, int add) {
    MP_ASSERT(wn >= 3 * h && wn <= 4 * h);
    const std::uint64_t hn = wn - 3 * h;
    digit* T = w + 2 * h;
    const digit cT = mpAdd(T, w + h, T, h);
    const digit c1 = mpAdd(w + h, T, w, h);
    const digit c2 = mpAddInto(T, h, w + 3 * h, hn);
    const digit k2 = cT + c1, k3 = cT + c2;
    mpAddInto(T, wn - 2 * h, &k2, 1);
    if (hn) mpAddInto(w + 3 * h, hn, &k3, 1);
    if (add)
        mpAddInto(w + h, wn - h, z1, 2 * h);
    else
        mpSubFrom(w + h, wn - h, z1, 2 * h);
}

digit mpAddMulDigitPortable(digit* w, const digit* u, digit d, std::uint64_t n) {
    return mpAddMulDigit(w, u, d, n);
}

// Works on the significant lengths only, so padding digits cost nothing.
void mpMulUnbalanced(digit* w, const digit* u, std::uint64_t un, const digit* v, std::uint64_t vn) {
    MP_ASSERT(mpDisjoint(w, un + vn, u, un) && mpDisjoint(w, un + vn, v, vn));
    const std::uint64_t us = mpSigLength(u, un), vs = mpSigLength(v, vn);
    if (us == 0 || vs == 0) {
        mpClear(w, un + vn);
        return;
    }
    // Small factors go straight to the schoolbook kernel: at a few limbs the
    // dispatcher's steps are a fair part of the product.
    if (us < tuning.karatsubaDigits && vs < tuning.karatsubaDigits) {
        if (us >= vs)
            mpKernels->mulBasecase(w, u, us, v, vs);
        else
            mpKernels->mulBasecase(w, v, vs, u, us);
    } else {
        mulDispatch(w, u, us, v, vs);
    }
    if (us + vs != un + vn) mpClear(w + us + vs, un + vn - us - vs);
}

// A product of an array with itself is a square, which costs less.
void mpMul(digit* w, const digit* u, const digit* v, std::uint64_t n) {
    MP_ASSERT(mpDisjoint(w, 2 * n, u, n) && mpDisjoint(w, 2 * n, v, n));
    if (u == v)
        mpSqr(w, u, n);
    else
        mpMulUnbalanced(w, u, n, v, n);
}

mulTuning defaultMulTuning() {
    return kDefaultTuning;
}

mulTuning currentMulTuning() {
    return tuning;
}

const mulTuning& mpMulTuningInUse() {
    return tuning;
}

// Karatsuba's and Toom's splits need four digits at least.
void setMulTuning(const mulTuning& t) {
    tuning = t;
    for (std::uint64_t* f :
         {&tuning.karatsubaDigits, &tuning.toomDigits, &tuning.nttDigits,
          &tuning.sqrKaratsubaDigits, &tuning.sqrToomDigits, &tuning.sqrNttDigits,
          &tuning.toom4Digits, &tuning.toom32Digits, &tuning.toom43Digits, &tuning.sqrToom4Digits,
          &tuning.toom6Digits, &tuning.sqrToom6Digits, &tuning.nttProductDigits})
        *f = *f < 4 ? 4 : *f;
}

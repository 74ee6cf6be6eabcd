// Greatest common divisor.
//
// Lehmer's method (Knuth, TAOCP vol. 2, §4.5.2, Algorithm L) while the
// smaller operand is long: a run of Euclidean steps is simulated on the
// leading bits and then carried out at once as a linear combination of the
// two operands, in place and in one pass over their shrinking significant
// lengths (lehmer.h). On 64-bit limbs the simulation runs on the leading
// 128 bits, in two stages on words, with Jebelean's quotient test and
// cofactors below 2^63: about 60 bits of progress for four limb products
// per limb. The portable digit form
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
// 3. v = 0: the gcd is u. One digit v: the gcd of v and u mod v on the
//    machine word. Otherwise (u, v) = (v, u mod v); v = 0 now: the gcd is u.
// 4. Take out 2^k, the largest power of two dividing both.
// 5. Until u = 0: make u and v odd; replace the larger by half the
//    difference (both odd, so the difference is even).
// 6. The gcd is v·2^k.
//
// Departures from the step-by-step halving: each run of factors two is
// shifted out at once, and the loop works on the digits u and v still
// occupy, which only shrink.
#include <numeric>
#include <utility>

#include "digits/halfgcd.h"
#include "digits/lehmer.h"
#include "digits/mulinternal.h"
#include "digits/tuning.h"

namespace {

// Measured with a timing loop over random operands of 2 to 10000 digits
// against the binary gcd and single Euclidean steps: Lehmer's steps win at
// every length from 2 digits (gcd 1.05 against 1.16 µs at 2 digits, 2.1
// against 5.7 µs at 8; inverse 1.8 against 2.6 µs and 3.2 against 16 µs).
// The 64-bit limb steps (zolt_bench, Gcd and InvMod) only widen the margin.
// The half-gcd against Lehmer's word-simulated steps alone, on random
// operands of 2x digits with the reduction from x on (zolt_calibrate, 11
// alternating rounds, medians): the gcd loses at x = 900 (1.11 against
// 1.07 ms), ties at 1200 (1.77 against 1.79) and wins from 1500 (2.49
// against 2.71 ms, 3.87 against 4.47 at 2000, 11.3 against 16.4 at 4000);
// the inverse, its matrices gathered and applied to the coefficients at
// once (modular.cpp), loses at 500 (1.06 against 0.99 ms, ratio 1.08) and
// wins from 700 (ratio 0.97, 1.69 against 1.88 ms at 900, 3.77 against
// 4.63 at 1500, 15.9 against 27.8 at 4000; 15 rounds). Pieces for the recursion's Lehmer steps of a
// third of the starting size did as well as any from 100 to 1000 digits on operands of 10^5 decimal
// digits (zolt/GMP 1.30 to 1.36 throughout). The inverse's half-gcd for long coefficients
// (halfInvLongDigits), on operands of 6x digits without the other half-gcd: it loses at x = 64 (194
// against 191 µs), wins from 128 (701 against 712 µs, 2.49 against 2.56 ms at 256, 8.85
// against 9.42 at 512); on operands of 10^5 decimal digits zolt/GMP is 1.50 without it, 1.45
// to 1.47 with it from 16 to 128 digits. Repeat with `build/bench/zolt_calibrate --filter gcd.`
// (make calibrate: all).
constexpr std::uint64_t kLehmerGcdDigits = 2;
constexpr std::uint64_t kLehmerInvDigits = 2;
constexpr std::uint64_t kHalfGcdDigits = 1500;
constexpr std::uint64_t kHalfInvDigits = 700;
constexpr std::uint64_t kHalfInvLongDigits = 128;
constexpr gcdTuning kDefaultTuning = {kLehmerGcdDigits, kLehmerInvDigits, 64,
                                      kHalfGcdDigits,   kHalfInvDigits,   kHalfInvLongDigits};
static_assert(gcdTuning{}.halfGcdDigits == kHalfGcdDigits &&
              gcdTuning{}.halfInvDigits == kHalfInvDigits &&
              gcdTuning{}.halfInvLongDigits == kHalfInvLongDigits);
gcdTuning tuning = kDefaultTuning;

// 5. u, v > 0 of len digits; v stays non-zero (a difference of 0 goes to u),
// so on return v is the odd part of the gcd.
void binaryGcd(digit* u, digit* v, std::uint64_t len) {
    while (!mpAllZero(u, len)) {
        mpShr(u, u, mpTrailingZeros(u, len), len);
        mpShr(v, v, mpTrailingZeros(v, len), len);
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

// The three working arrays of mpGcd, nn digits each: on the stack for short
// operands, so that a short gcd does not reach the allocator (about 5 % of
// a 256-bit gcd), else from the allocator; wiped either way.
struct gcdArrays {
    static constexpr std::uint64_t kLocalDigits = 3 * 40;
    digit local[kLocalDigits];
    std::uint64_t total;
    digit* heap;
    digit* at;
    explicit gcdArrays(std::uint64_t nn)
        : total(3 * nn),
          heap(total > kLocalDigits ? mpAlloc(total) : nullptr),
          at(heap != nullptr ? heap : local) {
        if (heap == nullptr) mpClear(local, total);
    }
    ~gcdArrays() {
        if (heap != nullptr)
            mpRelease(heap, total);
        else
            mpWipe(local, total * sizeof(digit));
    }
    gcdArrays(const gcdArrays&) = delete;
    gcdArrays& operator=(const gcdArrays&) = delete;
};

}  // namespace

gcdTuning currentGcdTuning() {
    return tuning;
}

// Lehmer's steps read two digits at least; the half-gcd's pieces eight.
void setGcdTuning(const gcdTuning& t) {
    tuning = t;
    tuning.lehmerGcdDigits = tuning.lehmerGcdDigits < 2 ? 2 : tuning.lehmerGcdDigits;
    tuning.lehmerInvDigits = tuning.lehmerInvDigits < 2 ? 2 : tuning.lehmerInvDigits;
    tuning.halfGcdDigits = tuning.halfGcdDigits < 8 ? 8 : tuning.halfGcdDigits;
    tuning.halfInvDigits = tuning.halfInvDigits < 8 ? 8 : tuning.halfInvDigits;
    tuning.halfInvLongDigits = tuning.halfInvLongDigits < 8 ? 8 : tuning.halfInvLongDigits;
}

gcdTuning defaultGcdTuning() {
    return kDefaultTuning;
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

// m ← m·(1, q; 0, 1) after a -= q·b (aLarger), else m·(1, 0; q, 1).
void mulQuotient(cofactorMatrix& m, const digit* q, std::uint64_t ql, bool aLarger) {
    mpScratch t(m.len + ql);
    for (int row = 0; row < m.rows; ++row) {
        digit* from = m.e[2 * row + (aLarger ? 0 : 1)];
        digit* to = m.e[2 * row + (aLarger ? 1 : 0)];
        mpMulUnbalanced(t, from, m.len, q, ql);
        mpAddInto(to, m.cap, t, mpSigDigits(t, m.len + ql));
    }
    m.refreshLen(m.len + ql + 1 < m.cap ? m.len + ql + 1 : m.cap);
}

// m ← m·L for a Lehmer step on (u, v) = (a, b) (aLarger) or (b, a): by
// lehmer.h (u; v) = (d, b; c, a)(u'; v').
void mulLehmer(cofactorMatrix& m, const lehmerSteps& mat, bool aLarger, unsigned limbBits) {
    const lehmerSteps l = aLarger ? lehmerSteps{mat.d, mat.c, mat.b, mat.a, mat.steps} : mat;
    std::uint64_t len = m.len + 3;
    if (len + 1 > m.cap) len = m.cap - 1;
    for (int row = 0; row < m.rows; ++row)
        lehmerCombine(m.e[2 * row], m.e[2 * row + 1], l, len, limbBits);
    if (mat.steps & 1) m.negative = !m.negative;
    m.refreshLen(len);
}

// (a; b) of n digits (and a zero digit above) whose digits from p up were
// reduced by k in place: the low digits take k⁻¹ = ±(m11, −m01; −m10, m00),
// each new value formed as a sum before the difference, which the
// reduction keeps non-negative.
void applyLow(digit* a, digit* b, std::uint64_t p, std::uint64_t n, const cofactorMatrix& k) {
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

// One step of the reduction of (a, b) (top digits at most, a zero digit
// above, both >= 2^(32s)) with respect to s: Lehmer's where allowed and
// possible, else the largest multiple of the smaller taken off the larger;
// top follows the values down. False, and nothing done, when
// |a − b| < 2^(32s) already.
bool reduceStep(digit* a, digit* b, std::uint64_t& top, std::uint64_t s, cofactorMatrix* m,
                unsigned limbBits, bool lehmer) {
    const std::uint64_t la = mpSigDigits(a, top), lb = mpSigDigits(b, top);
    const std::uint64_t l = la > lb ? la : lb;
    const bool aLarger = mpCmp(a, b, l) >= 0;
    digit *u = aLarger ? a : b, *v = aLarger ? b : a;
    const std::uint64_t lu = aLarger ? la : lb, lv = aLarger ? lb : la;
    top = lu;
    // u − v >= 2^(32(lu−1)) >= 2^(32s) when the top digits tell; else the
    // difference itself.
    if (lu <= s + 1 || (lv + 1 >= lu && u[lu - 1] - (lv == lu ? v[lu - 1] : 0) < 2)) {
        mpScratch t(lu);
        mpSub(t, u, v, lu);
        if (mpSigDigits(t, lu) <= s) return false;
    }
    if (lehmer && limbBits == 64) {
        lehmerSteps mat;
        if (lehmerMatrix(mat, u, v, lu, limbBits, 32 * s)) {
            lehmerApply(u, v, mat, lu, limbBits);
            if (m) mulLehmer(*m, mat, aLarger, limbBits);
            return true;
        }
    }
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

}  // namespace

void mulCofactorMatrix(cofactorMatrix& m, const cofactorMatrix& k) {
    if (m.rows == 2 && m.len == 1 && !m.negative && m.e[0][0] == 1 && m.e[1][0] == 0 &&
        m.e[2][0] == 0 && m.e[3][0] == 1) {
        // The identity, as at the first product of a level: a copy.
        const std::uint64_t keep = k.len < m.cap ? k.len : m.cap;
        for (int i = 0; i < 4; ++i) mpCopy(m.e[i], k.e[i], keep);
        m.negative = k.negative;
        m.refreshLen(keep);
        return;
    }
    const std::uint64_t pl = m.len + k.len;
    mpScratch prod(pl), sum(2 * m.rows * (pl + 1));
    for (int i = 0; i < m.rows; ++i)
        for (int j = 0; j < 2; ++j) {
            digit* out = sum + (2 * i + j) * (pl + 1);
            mpMulUnbalanced(prod, m.e[2 * i], m.len, k.e[j], k.len);
            mpCopy(out, prod, pl);
            mpMulUnbalanced(prod, m.e[2 * i + 1], m.len, k.e[2 + j], k.len);
            out[pl] = mpAdd(out, out, prod, pl);
        }
    const std::uint64_t keep = pl + 1 < m.cap ? pl + 1 : m.cap;
    for (int i = 0; i < 2 * m.rows; ++i) {
        mpClear(m.e[i], m.len);
        mpCopy(m.e[i], sum + i * (pl + 1), keep);
    }
    m.negative = m.negative != k.negative;
    m.refreshLen(keep);
}

bool halfGcd(digit* a, digit* b, std::uint64_t n, cofactorMatrix* m, const halfGcdParams& hp) {
    const std::uint64_t s = n / 2 + 1;
    if (mpSigDigits(a, n) <= s || mpSigDigits(b, n) <= s) return false;
    bool any = false;
    if (n >= hp.threshold) {
        mpCheckInterrupt();
        // The top n − s digits: three quarters of the digits remain.
        {
            cofactorMatrix m1(n - s + 8);
            if (halfGcd(a + s, b + s, n - s, &m1, hp)) {
                applyLow(a, b, s, n, m1);
                if (m) mulCofactorMatrix(*m, m1);
                any = true;
            }
        }
        // Euclidean steps until both fit in three quarters of the digits.
        const std::uint64_t bound = n - n / 4 + 1;
        std::uint64_t top = n;
        for (;;) {
            const std::uint64_t la = mpSigDigits(a, top), lb = mpSigDigits(b, top);
            top = la > lb ? la : lb;
            if (top <= bound) break;
            if (!reduceStep(a, b, top, s, m, hp.limbBits, false)) return any;
            any = true;
        }
        // The top n2 − p digits with p + S − 1 = s.
        const std::uint64_t n2 = top, p = 2 * s + 1 - n2;
        if (n2 > p + 2) {
            cofactorMatrix m2(n2 - p + 8);
            if (halfGcd(a + p, b + p, n2 - p, &m2, hp)) {
                applyLow(a, b, p, n, m2);
                if (m) mulCofactorMatrix(*m, m2);
                any = true;
            }
        }
    }
    std::uint64_t top = n;
    while (reduceStep(a, b, top, s, m, hp.limbBits, true)) any = true;
    return any;
}

// w may be x or y: both are copied before w is written.
void mpGcd(digit* w, const digit* x, const digit* y, std::uint64_t n) {
    // 1. The arrays have an even number of digits, so that the limb kernels
    // of the Lehmer steps may read the (zero) digit above an odd length, and
    // at least one zero digit above n, where the half-gcd's sums may carry
    // before their differences bring them back.
    const std::uint64_t nn = n + 2 + (n & 1);
    gcdArrays arrays(nn);
    digit *u = arrays.at, *v = u + nn, *r = v + nn;
    mpCopy(u, x, n);
    mpCopy(v, y, n);
    if (mpCmp(u, v, n) < 0) std::swap(u, v);
    const std::uint64_t top = mpSigDigits(u, n);
    if (top <= 2) {
        // Both fit a double digit: the binary method on one machine word.
        auto word = [top](const digit* a) {
            return top > 1 ? std::uint64_t{a[1]} << 32 | a[0] : std::uint64_t{a[0]};
        };
        const std::uint64_t g = std::gcd(word(u), word(v));
        mpClear(w, n);
        for (std::uint64_t i = 0; i < top; ++i) w[i] = static_cast<digit>(g >> (32 * i));
        return;
    }

    // 2. The arrays are clear above top, the length of u now; every step
    // writes the len digits of the new u and v in place (the values only
    // shrink), a division step the vl digits of the remainder.
    const unsigned limbBits = lehmerLimbBits(tuning.limbBits);
    const std::uint64_t threshold = tuning.lehmerGcdDigits;
    // The recursion hands Lehmer's steps pieces of a third of the size at
    // which it starts: below that its products cost more than they save.
    const std::uint64_t halfGcdFrom = tuning.halfGcdDigits;
    const halfGcdParams hp = {halfGcdFrom / 3 < 8 ? 8 : halfGcdFrom / 3, limbBits};
    for (std::uint64_t len = top;;) {
        mpCheckInterrupt();
        len = mpSigDigits(u, len);
        const std::uint64_t vl = mpSigDigits(v, len);
        if (vl < threshold) break;
        if (vl >= halfGcdFrom && halfGcd(u, v, len, nullptr, hp)) {
            if (mpCmp(u, v, len) < 0) std::swap(u, v);
            continue;
        }
        lehmerSteps mat;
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
    const std::uint64_t ul = mpSigDigits(u, n), vl = mpSigDigits(v, ul);
    if (vl == 1) {
        // A one-digit v: one short remainder and Euclid on the machine word.
        mpClear(w, n);
        w[0] = std::gcd(mpModSmall(u, v[0], ul), v[0]);
        return;
    }
    mpMod(r, u, ul, v, vl);
    mpClear(r + vl, n - vl);
    std::swap(u, v);
    std::swap(v, r);
    if (mpAllZero(v, vl)) {
        mpCopy(w, u, n);
        return;
    }

    // 4. v < u, so both fit in the significant digits of u; the digits above
    // stay zero through every shift and subtraction below.
    const std::uint64_t len = vl;
    const std::uint64_t tu = mpTrailingZeros(u, len), tv = mpTrailingZeros(v, len);
    const std::uint64_t k = tu < tv ? tu : tv;
    mpShr(u, u, k, len);
    mpShr(v, v, k, len);

    // 5. and 6.
    binaryGcd(u, v, len);
    mpShl(w, v, k, n);
}

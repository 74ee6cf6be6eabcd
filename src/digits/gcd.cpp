// Greatest common divisor.
//
// Lehmer's method (Knuth, TAOCP vol. 2, §4.5.2, Algorithm L) while the
// smaller operand is long: a run of Euclidean steps is simulated on the
// leading 62 bits and then carried out at once as a linear combination of
// the two operands with single-digit cofactors, each about 31 bits of
// progress for four digit products per digit. Below that, one Euclidean
// step, then Stein's binary gcd (Knuth, TAOCP vol. 2, §4.5.2, Algorithm B).
// The first remainder brings the larger operand down to the size of the
// smaller, which the binary method, removing about one bit per subtraction,
// would otherwise take many steps to do.
//
// The plan:
// 1. u = max(x, y), v = min(x, y) (copies).
// 2. While v has at least the threshold's digits: a Lehmer step, or one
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
#include <utility>

#include "digits/lehmer.h"
#include "digits/tuning.h"

namespace {

// Measured with a timing loop over random operands of 2 to 10000 digits
// against the binary gcd and single Euclidean steps: Lehmer's steps win at
// every length from 2 digits (gcd 1.05 against 1.16 µs at 2 digits, 2.1
// against 5.7 µs at 8; inverse 1.8 against 2.6 µs and 3.2 against 16 µs).
constexpr GcdTuning kDefaultGcdTuning = {2, 2};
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

// w = a·x − b·y over len digits, the difference known to lie in
// [0, 2^(32·len)): computed modulo 2^(32·len), it is exact.
void subCombine(digit* w, const digit* x, digit a, const digit* y, digit b, std::uint64_t len) {
    ddigit cx = 0, cy = 0;
    std::int64_t borrow = 0;
    for (std::uint64_t i = 0; i < len; ++i) {
        cx += ddigit{a} * x[i];
        cy += ddigit{b} * y[i];
        std::int64_t s = static_cast<std::int64_t>(cx & 0xFFFFFFFFu) -
                         static_cast<std::int64_t>(cy & 0xFFFFFFFFu) + borrow;
        w[i] = static_cast<digit>(s);
        borrow = s >> 32;
        cx >>= 32;
        cy >>= 32;
    }
}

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

// Algorithm L, steps L1 to L3, with û and v̂ the 62 bits of u and v below
// u's top bit (so û + A and the other sums fit a signed 64-bit integer).
// The cofactors are kept as magnitudes; their signs alternate with the step
// count. A step is also refused when its quotient or cofactors would reach
// 2^32, so that the combination runs on single digits.
bool lehmerMatrix(LehmerMatrix& mat, const digit* u, const digit* v, std::uint64_t len) {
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
    mat = {static_cast<digit>(a), static_cast<digit>(b), static_cast<digit>(c),
           static_cast<digit>(d), steps};
    return steps != 0;
}

void lehmerApply(digit* nu, digit* nv, const LehmerMatrix& mat, const digit* u, const digit* v,
                 std::uint64_t len) {
    if (mat.steps & 1) {
        subCombine(nu, v, mat.b, u, mat.a, len);
        subCombine(nv, u, mat.c, v, mat.d, len);
    } else {
        subCombine(nu, u, mat.a, v, mat.b, len);
        subCombine(nv, v, mat.d, u, mat.c, len);
    }
}

void lehmerAddCombine(digit* w, const digit* x, digit a, const digit* y, digit b,
                      std::uint64_t len) {
    ddigit cx = 0, cy = 0;
    for (std::uint64_t i = 0; i < len; ++i) {
        cx += ddigit{a} * x[i];
        cy += ddigit{b} * y[i];
        ddigit s = (cx & 0xFFFFFFFFu) + (cy & 0xFFFFFFFFu);
        w[i] = static_cast<digit>(s);
        cx = (cx >> 32) + (s >> 32);
        cy >>= 32;
    }
}

// w may be x or y: both are copied before w is written.
void mpGcd(digit* w, const digit* x, const digit* y, std::uint64_t n) {
    // 1.
    mpScratch su(n), sv(n), sr(n), st(n);
    digit *u = su, *v = sv, *r = sr, *t = st;
    mpCopy(u, x, n);
    mpCopy(v, y, n);
    if (mpCmp(u, v, n) < 0) std::swap(u, v);

    // 2. The four arrays are clear above top, the length of u now; every
    // step writes the len digits of the new u and clears up to top.
    const std::uint64_t top = mpSigDigits(u, n);
    const std::uint64_t threshold = gGcdTuning.lehmerGcdDigits < 2 ? 2 : gGcdTuning.lehmerGcdDigits;
    for (;;) {
        const std::uint64_t vl = mpSigDigits(v, top);
        if (vl < threshold) break;
        const std::uint64_t len = mpSigDigits(u, top);
        LehmerMatrix mat;
        if (lehmerMatrix(mat, u, v, len)) {
            lehmerApply(r, t, mat, u, v, len);
            mpClear(r + len, top - len);
            mpClear(t + len, top - len);
            std::swap(u, r);
            std::swap(v, t);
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

// Factorials and binomial coefficients of machine-sized arguments.
//
// Both are products of many small factors, and both are formed the same way:
// the factors are packed greedily into 64-bit limbs (as many as fit below
// 2^64), and the limbs are multiplied by one balanced product tree whose
// leaves multiply a run of limbs one at a time. The tree works over digit
// arrays with one scratch area for the whole recursion, so no level
// allocates.
//
// - n! = 2^(n − popcount(n)) · oddfac(n), where the odd part comes from the
//   prime-swing recursion oddfac(m) = oddfac(⌊m/2⌋)² · swing(m) over one
//   sieve of the primes up to n; swing(m) = m!/(⌊m/2⌋!)² has a known prime
//   factorisation in which every prime power is at most m. Below the swing
//   threshold oddfac is the product of the odd parts of 2..m.
// - C(n, k) with m = min(k, n − k): for few factors, exact steps that
//   multiply by a packed run of the top factors n − i and divide by the
//   matching run of (i + 1); for many, the prime factorisation from Kummer's
//   theorem (the exponent of p is the number of borrows in n − k in base p,
//   and p^e <= n) multiplied out by one tree the size of the result; for
//   n far above m, where sieving to n would cost more than the result, the
//   quotient of the product (n − m, n] by m!.
//
// Result sizes come from lgamma with a margin of a few digits, so that the
// caller can size the array before anything is computed (and an impossible
// size fails at once, before any work).
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "digits/digits.h"
#include "digits/mulinternal.h"
#include "digits/parallel.h"
#include "digits/tuning.h"

namespace {

// The measured defaults (medians of 3, this machine; repeat with
//   build/bench/zolt_bench --benchmark_filter='BM_Factorial|BM_Binomial'
//     --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
// whose second and later arguments set one threshold each):
// - kLeafLimbs: a leaf of the product tree multiplies up to this many limbs
//   one by one. 8, 16 and 32 were within 3 % of each other at n = 10^4 and
//   10^5 (4 and 64 were 15-40 % slower).
// - kSwingFactorialN: the swing's levels stop, and the plain product of odd
//   parts takes over, below this m; the sieve and squares of a level cost
//   more than they save below it. n = 1000 / 2000 / 5000: 5.2 / 22 / 113 us
//   at 200, 5.1 / 18 / 114 at 300, 5.1 / 18 / 131 at 500, 7.0 / 39 / 232 all
//   plain, 9.5 / 30 / 127 swing all the way down.
// - kBinomialPrimeFactors: from this m = min(k, n − k) on, the prime
//   factorisation beats the exact steps, whose cost grows as m times the
//   result: at n = 10^6, m = 100 steps 1.7 us against 2.1 us, m = 200
//   prime 5.3 us against 5.7 us.
// - kBinomialSieveRatio: the prime factorisation sieves to n; when n is more
//   than this many times m the quotient of two products is the cheaper: at
//   n = 10^7, m = 10^4 quotient 3.8 ms against prime 6.7 ms, m = 3·10^4
//   prime 11.5 ms against quotient 17 ms.
// Repeat with `build/bench/zolt_calibrate --filter combin.` (make calibrate: all).
constexpr std::uint64_t kLeafLimbs = 16;
constexpr std::uint32_t kSwingFactorialN = 300;
constexpr std::uint32_t kBinomialPrimeFactors = 150;
constexpr std::uint32_t kBinomialSieveRatio = 500;

constexpr combinTuning kDefaultTuning = {kLeafLimbs, kSwingFactorialN, kBinomialPrimeFactors,
                                         kBinomialSieveRatio};
combinTuning tuning = kDefaultTuning;

// ---- Limbs ------------------------------------------------------------------
// A limb is two digits, low first, so that an array of limbs is also an
// array of 2-digit numbers that the tree can read as digits.

std::uint64_t getLimb(const digit* p) {
    return std::uint64_t{p[0]} | std::uint64_t{p[1]} << 32;
}

void putLimb(digit* p, std::uint64_t x) {
    p[0] = static_cast<digit>(x);
    p[1] = static_cast<digit>(x >> 32);
}

// w[0..n+2) = u[0..n)·f for even n; w may be u (each part of u is read
// before the same part of w is written).
void mulLimb(digit* w, const digit* u, std::uint64_t n, std::uint64_t f) {
#ifdef ZOLT_LIMB64
    mpLimb c = 0;
    for (std::uint64_t j = 0; j < n; j += 2) {
        const mpDlimb t = mpDlimb{mpLoadLimb(u + j)} * f + c;
        mpStoreLimb(w + j, static_cast<mpLimb>(t));
        c = static_cast<mpLimb>(t >> 64);
    }
    mpStoreLimb(w + n, c);
#else
    // A carry below 2^64 keeps every partial sum within a double digit:
    // u·lo + c_lo < 2^64 and u·hi + c_hi + (that >> 32) <= 2^64 − 1.
    const ddigit lo = f & 0xFFFFFFFFu, hi = f >> 32;
    ddigit c = 0;
    for (std::uint64_t j = 0; j < n; ++j) {
        const ddigit t0 = u[j] * lo + (c & 0xFFFFFFFFu);
        const ddigit t1 = u[j] * hi + (c >> 32) + (t0 >> 32);
        w[j] = static_cast<digit>(t0);
        c = t1;
    }
    putLimb(w + n, c);
#endif
}

// Packs factors, each at most max, into limbs: a limb is closed when one
// more factor of that size could overflow it.
struct limbPacker {
    digit* out;  // two digits per limb
    std::uint64_t count = 0;
    std::uint64_t acc = 1;
    std::uint64_t limit;  // acc <= limit: acc·max fits 64 bits

    limbPacker(digit* o, std::uint32_t max) : out(o), limit(UINT64_MAX / (max < 2 ? 2 : max)) {}
    void put(std::uint64_t f) {
        if (acc > limit) {
            putLimb(out + 2 * count++, acc);
            acc = f;
        } else {
            acc *= f;
        }
    }
    // Closes the last limb; returns the limb count (at least 1).
    std::uint64_t finish() {
        if (acc > 1 || count == 0) putLimb(out + 2 * count++, acc);
        acc = 1;
        return count;
    }
};

// ---- The product tree -------------------------------------------------------

// Scratch digits that limbProduct needs for nl limbs.
std::uint64_t treeScratch(std::uint64_t nl) {
    return 4 * nl + 128;
}

// w (2·nl digits) = the product of the nl >= 1 limbs at f. s: scratch of
// treeScratch(nl) digits. Halving by count keeps the two products of each
// level balanced, since the limbs are all nearly full.
void limbProduct(digit* w, const digit* f, std::uint64_t nl, digit* s) {
    if (nl <= tuning.leafLimbs) {
        w[0] = f[0];
        w[1] = f[1];
        for (std::uint64_t i = 1; i < nl; ++i) mulLimb(w, w, 2 * i, getLimb(f + 2 * i));
        return;
    }
    mpCheckInterrupt();  // a node of the product tree
    const std::uint64_t h = nl / 2;
    if (mpWorthThread(2 * nl)) {
        // The lower half on another thread, with scratch of its own.
        mpScratch own(treeScratch(h));
        mpTask low(true, [&] { limbProduct(s, f, h, own); });
        limbProduct(s + 2 * h, f + 2 * h, nl - h, s + 2 * nl);
        low.join();
    } else {
        limbProduct(s, f, h, s + 2 * nl);
        limbProduct(s + 2 * h, f + 2 * h, nl - h, s + 2 * nl);
    }
    mpMulUnbalanced(w, s, 2 * h, s + 2 * h, 2 * (nl - h));
}

// w (wn digits) = the product of the nl limbs at f, shifted left by s bits;
// fatal if it does not fit (the size bounds are wrong).
void limbProductInto(digit* w, std::uint64_t wn, const digit* f, std::uint64_t nl, std::uint64_t s,
                     const char* who) {
    mpScratch prod(2 * nl + 1), scratch(treeScratch(nl));
    limbProduct(prod, f, nl, scratch);
    const std::uint64_t len = mpSigDigits(prod, 2 * nl) + 1;  // room for the bits of s % 32
    const std::uint64_t off = s / 32;
    if (off + len > wn) mpFatal(who);
    mpClear(w, wn);
    mpShl(w + off, prod, s % 32, len);
}

// ---- Primes -----------------------------------------------------------------

// An upper bound on the number of primes up to x (π(x) < 1.25506·x/ln x).
std::uint64_t primeCountBound(std::uint32_t x) {
    if (x < 17) return 8;
    return static_cast<std::uint64_t>(1.26 * x / std::log(static_cast<double>(x))) + 16;
}

// The odd primes up to n, ascending, by the sieve of Eratosthenes over the
// odd numbers (bit i of the sieve stands for 2i + 1, a set bit for a
// composite). The multiples of 3, 5 and 7 repeat every 105 bits, so also
// every 105 digits: they are marked in the first 105 digits and copied
// along, which saves almost half of the marking; the primes are read off
// the unmarked bits a digit at a time.
struct oddPrimes {
    mpScratch p;
    std::uint64_t count = 0;

    explicit oddPrimes(std::uint32_t n) : p(primeCountBound(n)) {
        const std::uint64_t bits = std::uint64_t{n} / 2 + 1;  // 1, 3, …, up to n
        const std::uint64_t words = (bits + 31) / 32;
        mpScratch sieve(words);
        digit* s = sieve;
        auto mark = [s](std::uint64_t from, std::uint64_t step, std::uint64_t end) {
            for (std::uint64_t j = from; j < end; j += step) s[j / 32] |= digit{1} << (j % 32);
        };
        const std::uint64_t block = std::min<std::uint64_t>(words, 105);
        for (std::uint64_t q : {3, 5, 7}) mark(q / 2, q, 32 * block);
        for (std::uint64_t w = block; w < words; w += block)
            mpCopy(s + w, s, std::min(block, words - w));
        s[0] &= ~digit{0xE};  // 3, 5 and 7 themselves
        for (std::uint64_t i = 5;; ++i) {
            const std::uint64_t q = 2 * i + 1;
            if (q * q > n) break;
            if (!((s[i / 32] >> (i % 32)) & 1)) mark(q * q / 2, q, bits);
        }
        for (std::uint64_t w = 0; w < words; ++w) {
            digit x = ~s[w];
            if (w == 0) x &= ~digit{1};  // 1 is no prime
            for (; x != 0; x &= x - 1) {
                const std::uint64_t q = 2 * (32 * w + std::countr_zero(x)) + 1;
                if (q > n) return;
                p.p[count++] = static_cast<digit>(q);
            }
        }
    }
};

std::uint32_t floorSqrt32(std::uint32_t n) {
    auto r = static_cast<std::uint32_t>(std::sqrt(static_cast<double>(n)));
    while (std::uint64_t{r} * r > n) --r;
    while (std::uint64_t{r + 1} * (r + 1) <= n) ++r;
    return r;
}

// ---- Sizes ------------------------------------------------------------------

// Digits that hold 2^bits (bits from lgamma), with a margin for its rounding
// and for the intermediate values of the steps.
std::uint64_t digitsOfBits(double bits) {
    bits = std::max(bits, 0.0);
    return static_cast<std::uint64_t>(bits * (1 + 1e-10) / 32) + 6;
}

double log2Factorial(std::uint32_t n) {
    return std::lgamma(static_cast<double>(n) + 1) / std::log(2.0);
}

// ---- Factorials -------------------------------------------------------------

// oddfac(m) for m < 26 fits one limb.
std::uint64_t smallOddFactorial(std::uint32_t m) {
    std::uint64_t r = 1;
    for (std::uint32_t i = 3; i <= m; ++i) r *= i >> std::countr_zero(i);
    return r;
}

// Limbs of the odd parts of 3..m, at out (room for m limbs); returns the count.
std::uint64_t oddPartLimbs(digit* out, std::uint32_t m) {
    limbPacker pack(out, m);
    for (std::uint32_t i = 3; i <= m; ++i) pack.put(i >> std::countr_zero(i));
    return pack.finish();
}

// Limbs of the odd part of swing(m) = m!/(⌊m/2⌋!)² at out; primes: the odd
// primes up to at least m. The exponent of p is Σ ⌊m/p^i⌋ mod 2, so a prime
// above m/2 appears once, one in (m/3, m/2] not at all, one in (√m, m/3]
// when ⌊m/p⌋ is odd.
std::uint64_t swingLimbs(digit* out, const oddPrimes& primes, std::uint32_t m) {
    limbPacker pack(out, m);
    const digit* p = primes.p;
    const std::uint64_t np = primes.count;
    const std::uint32_t root = floorSqrt32(m);
    std::uint64_t i = 0;
    for (; i < np && p[i] <= root; ++i) {
        std::uint64_t pe = 1;
        for (std::uint32_t q = m / p[i]; q > 0; q /= p[i])
            if (q & 1) pe *= p[i];
        if (pe > 1) pack.put(pe);
    }
    for (; i < np && p[i] <= m / 3; ++i)
        if ((m / p[i]) & 1) pack.put(p[i]);
    for (; i < np && p[i] <= m / 2; ++i) {
    }
    for (; i < np && p[i] <= m; ++i) pack.put(p[i]);
    return pack.finish();
}

std::uint64_t oddFactorialDigits(std::uint32_t m) {
    return digitsOfBits(log2Factorial(m) - (m - std::popcount(m)));
}

// w (wn digits) = oddfac(m)·2^s by the plain product of odd parts.
void plainOddFactorial(digit* w, std::uint64_t wn, std::uint32_t m, std::uint64_t s) {
    if (m < 26) {
        digit one[2];
        putLimb(one, smallOddFactorial(m));
        limbProductInto(w, wn, one, 1, s, "mpFactorial: size bound");
        return;
    }
    mpScratch limbs(2 * std::uint64_t{m});
    limbProductInto(w, wn, limbs, oddPartLimbs(limbs, m), s, "mpFactorial: size bound");
}

// w (wn digits) = oddfac(n)·2^s, by the prime swing from oddfac of the first
// ⌊n/2^t⌋ below the swing threshold up: each level squares the odd factorial
// of the level below and multiplies in the level's swing.
void swingOddFactorial(digit* w, std::uint64_t wn, std::uint32_t n, std::uint64_t s) {
    int top = 0;
    while ((n >> top) >= tuning.swingFactorialN && (n >> top) > 1) ++top;
    if (top == 0) {
        plainOddFactorial(w, wn, n, s);
        return;
    }
    oddPrimes primes(n);
    const std::uint64_t xcap = oddFactorialDigits(n >> 1);
    // cur goes back before the last product, which needs it no more: that
    // lowers the peak by a third of the result.
    mpScratch cur(xcap), sq(2 * xcap), limbs(2 * (primes.count + 1));
    plainOddFactorial(cur, xcap, n >> top, 0);
    std::uint64_t curLen = mpSigDigits(cur, xcap);
    for (int j = top - 1; j >= 0; --j) {
        mpCheckInterrupt();  // a level of the swing
        const std::uint32_t m = n >> j;
        const std::uint64_t nl = swingLimbs(limbs, primes, m);
        mpScratch sw(2 * nl), scratch(treeScratch(nl));
        {
            // The swing's product tree beside the square, when both are big.
            mpTask swing(mpWorthThread(curLen), [&] { limbProduct(sw, limbs, nl, scratch); });
            mpSqr(sq, cur, curLen);
            swing.join();
        }
        const std::uint64_t sqLen = mpSigDigits(sq, 2 * curLen);
        if (j == 0) mpRelease(cur.take(), cur.n);
        const std::uint64_t swLen = mpSigDigits(sw, 2 * nl);
        if (j > 0) {
            if (sqLen + swLen > xcap) mpFatal("mpFactorial: size bound");
            mpMulUnbalanced(cur, sq, sqLen, sw, swLen);
            curLen = mpSigDigits(cur, sqLen + swLen);
        } else {
            const std::uint64_t off = s / 32;
            if (off + sqLen + swLen + 1 > wn) mpFatal("mpFactorial: size bound");
            mpClear(w, wn);
            mpMulUnbalanced(w + off, sq, sqLen, sw, swLen);
            mpShl(w + off, w + off, s % 32, sqLen + swLen + 1);
        }
    }
}

// ---- Binomial coefficients --------------------------------------------------

// w[0..n) = u / d for odd d that divides u (n even on 64-bit limbs); w may
// be u. Hensel's exact division from the low end: each quotient limb is the
// remainder-free (u_i − borrow)·d⁻¹ mod 2^64, with no hardware division.
#ifdef ZOLT_LIMB64
constexpr std::uint64_t kDenominatorMax = UINT64_MAX;

void divExactLimb(digit* w, const digit* u, std::uint64_t n, std::uint64_t d) {
    std::uint64_t inv = d;  // d·d ≡ 1 mod 8: three bits, doubled by each step
    for (int i = 0; i < 5; ++i) inv *= 2 - d * inv;
    mpLimb b = 0;
    for (std::uint64_t j = 0; j < n; j += 2) {
        const mpLimb x = mpLoadLimb(u + j);
        const mpLimb c = x < b;
        const mpLimb q = (x - b) * inv;
        mpStoreLimb(w + j, q);
        b = static_cast<mpLimb>((mpDlimb{q} * d) >> 64) + c;
    }
}
#else
constexpr std::uint64_t kDenominatorMax = 0xFFFFFFFFu;

void divExactLimb(digit* w, const digit* u, std::uint64_t n, std::uint64_t d) {
    mpDivSmall(w, u, static_cast<digit>(d), n);
}
#endif

// w (wn digits) = C(n, m) by exact steps on its odd part: with the value
// oddpart(C(n, i)), multiply by the odd parts of (n−i)·…·(n−i−j+1) packed
// into one limb and divide exactly by those of (i+1)·…·(i+j), one limb as
// well; the quotient is oddpart(C(n, i+j)). The powers of two are counted
// aside and shifted in at the end.
void stepBinomial(digit* w, std::uint64_t wn, std::uint32_t n, std::uint32_t m) {
    // Each factor is at most n above and m below: a limb takes one more
    // while it is at most these limits.
    const std::uint64_t numLimit = UINT64_MAX / n, denLimit = kDenominatorMax / m;
    mpClear(w, wn);
    w[0] = 1;
    std::uint64_t len = 2;  // even, as mulLimb wants
    std::int64_t twos = 0;
    for (std::uint32_t i = 0; i < m;) {
        std::uint64_t num = 1, den = 1;
        for (; i < m && num <= numLimit && den <= denLimit; ++i) {
            const std::uint32_t f = n - i, g = i + 1;
            const int tf = std::countr_zero(f), tg = std::countr_zero(g);
            num *= f >> tf;
            den *= g >> tg;
            twos += tf - tg;
        }
        if (len + 2 > wn) mpFatal("mpBinomial: size bound");
        mulLimb(w, w, len, num);
        len += 2;
        divExactLimb(w, w, len, den);
        len = mpSigDigits(w, len);
        len += len & 1;
    }
    if (len + 1 + static_cast<std::uint64_t>(twos) / 32 > wn) mpFatal("mpBinomial: size bound");
    mpShl(w, w, static_cast<std::uint64_t>(twos), wn);
}

// w (wn digits) = C(n, m), m <= n − m, from its prime factorisation.
// The exponent of 2 is popcount(m) + popcount(n − m) − popcount(n), a shift.
// An odd prime p above √n divides it at most once: exactly when
// ⌊n/p⌋ − ⌊m/p⌋ − ⌊(n−m)/p⌋ = 1, which is n mod p < m for p > m, never for
// p in (n/2, n−m] and always for p above n − m. Below √n the exponent is
// the sum of those differences over the powers of p (the borrows of n − m
// in base p), and p^e <= n.
void primeBinomial(digit* w, std::uint64_t wn, std::uint32_t n, std::uint32_t m) {
    const std::uint32_t r = n - m;
    const std::uint64_t e2 =
        static_cast<std::uint64_t>(std::popcount(m)) + std::popcount(r) - std::popcount(n);
    oddPrimes primes(n);
    const digit* p = primes.p;
    const std::uint64_t np = primes.count;
    mpScratch limbs(2 * (np + 1));
    limbPacker pack(limbs, n);
    const std::uint32_t root = floorSqrt32(n);
    std::uint64_t i = 0;
    for (; i < np && p[i] <= root; ++i) {
        std::uint64_t pe = 1;
        for (std::uint64_t q = p[i]; q <= n; q *= p[i])
            if (n / q - m / q - r / q) pe *= p[i];
        if (pe > 1) pack.put(pe);
    }
    for (; i < np && p[i] <= m; ++i)
        if (n / p[i] - m / p[i] - r / p[i]) pack.put(p[i]);
    for (; i < np && p[i] <= n / 2; ++i)
        if (n % p[i] < m) pack.put(p[i]);
    for (; i < np && p[i] <= r; ++i) {
    }
    for (; i < np; ++i) pack.put(p[i]);
    const std::uint64_t nl = pack.finish();
    limbProductInto(w, wn, limbs, nl, e2, "mpBinomial: size bound");
}

// w (wn digits) = C(n, m) = ((n−m+1)·…·n) / m!, for n far above m.
void quotientBinomial(digit* w, std::uint64_t wn, std::uint32_t n, std::uint32_t m) {
    mpScratch limbs(2 * std::uint64_t{m} + 2);
    limbPacker pack(limbs, n);
    for (std::uint32_t f = n - m + 1;; ++f) {
        pack.put(f);
        if (f == n) break;
    }
    const std::uint64_t nl = pack.finish();
    mpScratch top(2 * nl), scratch(treeScratch(nl));
    const std::uint64_t fn = mpFactorialDigits(m);
    mpScratch bottom(fn);
    {
        // m! beside the product of the top factors.
        mpTask fac(mpWorthThread(fn), [&] { mpFactorial(bottom, m, fn); });
        limbProduct(top, limbs, nl, scratch);
        fac.join();
    }
    const std::uint64_t topLen = mpSigDigits(top, 2 * nl);
    const std::uint64_t botLen = mpSigDigits(bottom, fn);
    mpScratch q(topLen), rest(topLen);
    mpDivMod(q, rest, top, topLen, bottom, botLen);
    const std::uint64_t qLen = mpSigDigits(q, topLen);
    if (qLen > wn) mpFatal("mpBinomial: size bound");
    mpClear(w, wn);
    mpCopy(w, q, qLen);
}

}  // namespace

std::uint64_t mpFactorialDigits(std::uint32_t n) {
    return digitsOfBits(log2Factorial(n));
}

// n! = 2^(n − popcount(n)) · oddfac(n); up to 20! one limb of a table-free
// loop.
void mpFactorial(digit* w, std::uint32_t n, std::uint64_t wn) {
    if (n <= 20) {
        std::uint64_t r = 1;
        for (std::uint32_t i = 2; i <= n; ++i) r *= i;
        mpClear(w, wn);
        putLimb(w, r);
        return;
    }
    const std::uint64_t s = n - static_cast<std::uint64_t>(std::popcount(n));
    swingOddFactorial(w, wn, n, s);
}

// C(n, m) <= n^m: for small m that bound costs no logarithms and wastes
// little.
std::uint64_t mpBinomialDigits(std::uint32_t n, std::uint32_t k) {
    if (k > n) return 2;
    const std::uint32_t m = std::min(k, n - k);
    if (m < 64) return (std::uint64_t{m} * std::bit_width(n) + 31) / 32 + 6;
    return digitsOfBits(log2Factorial(n) - log2Factorial(m) - log2Factorial(n - m));
}

void mpBinomial(digit* w, std::uint32_t n, std::uint32_t k, std::uint64_t wn) {
    if (k > n) {
        mpClear(w, wn);
        return;
    }
    const std::uint32_t m = std::min(k, n - k);
    if (m == 0) {
        mpClear(w, wn);
        w[0] = 1;
    } else if (m < tuning.binomialPrimeFactors)
        stepBinomial(w, wn, n, m);
    else if (n / m <= tuning.binomialSieveRatio)
        primeBinomial(w, wn, n, m);
    else
        quotientBinomial(w, wn, n, m);
}

combinTuning currentCombinTuning() {
    return tuning;
}

// Clamped so that every value works: a leaf holds one limb at least, and
// the prime factorisation needs m >= 1.
void setCombinTuning(const combinTuning& t) {
    tuning = t;
    tuning.leafLimbs = std::max<std::uint64_t>(tuning.leafLimbs, 1);
    tuning.swingFactorialN = std::max<std::uint32_t>(tuning.swingFactorialN, 2);
    tuning.binomialPrimeFactors = std::max<std::uint32_t>(tuning.binomialPrimeFactors, 1);
}

combinTuning defaultCombinTuning() {
    return kDefaultTuning;
}

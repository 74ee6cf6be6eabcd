// Primality: trial division by the odd primes below 1000, then the
// Miller–Rabin strong probable-prime test with 64 random bases (Knuth, TAOCP
// vol. 2, §4.5.4, Algorithm P; Menezes, van Oorschot and Vanstone, Handbook
// of Applied Cryptography, §4.2.3, Algorithm 4.24). A composite passes one
// round with probability at most 1/4, so all 64 with at most 2^−128.
//
// The bases come from the standard library generator, seeded afresh at every
// call from the clock: they are unpredictable across runs, but two calls in
// the same millisecond draw the same ones.
#include <cstdlib>
#include <ctime>

#include "digits/digits.h"
#include "digits/fuzzhooks.h"

namespace {

constexpr int kRounds = 64;

// w = 1 in its first k digits.
bool isOne(const digit* w, std::uint64_t k) {
    return mpCmpSmall(w, 1, k) == 0;
}

// The seed of the witness draw: seconds since 1970 shifted past the
// milliseconds since start, both cut to 32 bits.
unsigned witnessSeed() {
    auto t = static_cast<std::uint32_t>(std::time(nullptr));
    return (t << 16) ^ platformMillisSinceStart();
}

// One strong-pseudoprime round to base a, with w − 1 = m·2^s, m odd.
// The squarings stop at j = s − 1: z = a^(m·2^j) mod w must reach w − 1 at
// some j < s, or be 1 at j = 0; a 1 reached later came from a square root of
// 1 other than ±1, which proves w composite.
bool strongRound(digit* z, const digit* a, const digit* m, std::uint64_t s, const digit* w,
                 const digit* wMinus1, std::uint64_t k) {
    mpPowMod(z, a, m, w, k);
    for (std::uint64_t j = 0;; ++j) {
        if (mpCmp(z, wMinus1, k) == 0) return true;
        if (isOne(z, k)) return j == 0;
        if (j + 1 >= s) return false;
        mpMulMod(z, z, z, w, k);
    }
}

}  // namespace

// The plan:
// 1. Cut w to its significant digits k; 0 and 1 are not prime, 2 is (it has
//    no base in [2, w − 2]: the draw below could never end), even numbers
//    are not (the strong test is for odd w).
// 2. Seed the standard generator for the bases.
// 3. w − 1 = m·2^s with m odd.
// 4. Bases from [2, w − 2] for a one-digit w, else from [2, 2^32 − 1]
//    (all below w); 64 rounds, each of which must pass.
int mpProbablePrime(const digit* w, std::uint64_t n) {
    // 1.
    std::uint64_t k = mpSigDigits(w, n);
    if (k == 0 || (k == 1 && w[0] <= 1)) return 0;
    if (k == 1 && w[0] == 2) return 1;
    if ((w[0] & 1) == 0) return 0;

    // 2.
    std::srand(witnessSeed());

    // 3.
    mpScratch wMinus1(k), m(k), a(k), z(k);
    mpCopy(wMinus1, w, k);
    wMinus1[0] -= 1;  // w is odd: no borrow
    std::uint64_t s = mpTrailingZeros(wMinus1, k);
    mpShr(m, wMinus1, s, k);

    // 4.
    digit bound = k == 1 ? w[0] - 2 : 0xFFFFFFFFu;
    for (int round = 0; round < kRounds; ++round) {
        mpCheckInterrupt();
        // Fuzz build: a round is a modular power, counted against the
        // harness's work budget (digit operations).
        FUZZ_CHARGE(2 * mpBitLen(w, k) * k * (k < 512 ? k : 512));
        do {
            mpSetSmall(a, randomBase(bound), k);
        } while (mpCmp(a, w, k) >= 0);
        if (!strongRound(z, a, m, s, w, wMinus1, k)) return 0;
    }
    return 1;
}

// The plan:
// 1. Zero, one and even numbers other than 2 are settled at once.
// 2. A one-digit w up to 997 is looked up among the small primes.
// 3. Any w with a factor below 1000 is composite.
// 4. What is left goes to the strong test.
int mpIsPrime(const digit* w, std::uint64_t n) {
    // 1.
    std::uint64_t k = mpSigDigits(w, n);
    if (k == 0) return 0;
    if (k == 1 && w[0] < 2) return 0;
    if (k == 1 && w[0] == 2) return 1;
    if ((w[0] & 1) == 0) return 0;

    // 2.
    if (k == 1 && w[0] <= 997) {
        for (digit p : smallPrimes) {
            if (p == w[0]) return 1;
        }
        return 0;
    }

    // 3.
    FUZZ_CHARGE(167 * k);  // fuzz build: the harness's work budget
    for (digit p : smallPrimes) {
        if (mpModSmall(w, p, k) == 0) return 0;
    }

    // 4.
    return mpProbablePrime(w, k);
}

// Rejection sampling over the smallest all-ones mask covering B − 2, so that
// every value in [2, B] is equally likely; each candidate takes the low
// bytes of four rand() results, lowest byte first.
digit randomBase(digit bound) {
    if (bound <= 2) return 2;
    digit r = bound - 2;
    digit mask = 0xFFFFFFFFu >> mpLeadingZeros(r);
    digit v;
    do {
        v = 0;
        for (int i = 0; i < 4; ++i) {
            v |= static_cast<digit>(std::rand() & 0xFF) << (8 * i);
        }
        v &= mask;
    } while (v > r);
    return v + 2;
}

// The two prime tables, computed by the compiler with the sieve of
// Eratosthenes: smallPrimes (the 167 odd primes below 1000) and primeTable
// (the first 10000 primes, the last of which is 104729).
#include <array>
#include <cstddef>

#include "digits/digits.h"

namespace {

constexpr std::size_t kPrimeCount = 10000;
// The 10000th prime; the sieve runs up to it.
constexpr digit kLastPrime = 104729;

// The first kPrimeCount primes, in increasing order. The sieve holds odd
// numbers only, entry i standing for 2i + 1, which halves the compile-time
// work (compilers bound the steps of a constant evaluation).
constexpr std::array<digit, kPrimeCount> sievePrimes() {
    constexpr std::size_t kOdd = kLastPrime / 2 + 1;
    bool composite[kOdd] = {};
    std::array<digit, kPrimeCount> primes{};
    primes[0] = 2;
    std::size_t count = 1;
    for (std::size_t i = 1; i < kOdd && count < kPrimeCount; ++i) {
        if (composite[i]) continue;
        std::size_t p = 2 * i + 1;
        primes[count++] = static_cast<digit>(p);
        // Smaller multiples of p were struck out by p's smaller factors; the
        // odd multiples are 2p apart, p entries.
        for (std::size_t m = p * p / 2; m < kOdd; m += p) composite[m] = true;
    }
    return primes;
}

constexpr std::array<digit, kPrimeCount> kPrimes = sievePrimes();

static_assert(kPrimes[0] == 2 && kPrimes[167] == 997 && kPrimes[168] == 1009);
static_assert(kPrimes[kPrimeCount - 1] == kLastPrime);

}  // namespace

// A C array cannot be initialised from a std::array, so the initialisers are
// spelled out by the preprocessor: P10(i) stands for entries i .. i+9 of the
// sieve, P100 and P1000 for a hundred and a thousand of them.
#define P1(i) kPrimes[i]
#define P10(i)                                                                                     \
    P1(i), P1(i + 1), P1(i + 2), P1(i + 3), P1(i + 4), P1(i + 5), P1(i + 6), P1(i + 7), P1(i + 8), \
        P1(i + 9)
#define P100(i)                                                                           \
    P10(i), P10(i + 10), P10(i + 20), P10(i + 30), P10(i + 40), P10(i + 50), P10(i + 60), \
        P10(i + 70), P10(i + 80), P10(i + 90)
#define P1000(i)                                                                        \
    P100(i), P100(i + 100), P100(i + 200), P100(i + 300), P100(i + 400), P100(i + 500), \
        P100(i + 600), P100(i + 700), P100(i + 800), P100(i + 900)

// Entries 1 .. 167 of the sieve: the primes from 3 to 997.
const digit smallPrimes[167] = {P100(1), P10(101), P10(111), P10(121), P10(131), P10(141), P10(151),
                                P1(161), P1(162),  P1(163),  P1(164),  P1(165),  P1(166),  P1(167)};

const digit primeTable[10000] = {P1000(0),    P1000(1000), P1000(2000), P1000(3000), P1000(4000),
                                 P1000(5000), P1000(6000), P1000(7000), P1000(8000), P1000(9000)};

#undef P1000
#undef P100
#undef P10
#undef P1

// Primality: the two prime tables against a sieve of the test's own, every
// number below 10^5, the edge cases of trial division and Miller–Rabin, the
// composites that fool weaker tests (Carmichael numbers, strong
// pseudoprimes to many bases, Wycheproof's crafted cases), primes next to
// powers of two and the composites in the gaps beside them, and the
// witness draw.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "support/testutil.h"

namespace {

constexpr std::uint32_t kSieveLimit = 105000;

// composite[i] for i < limit, by plain trial division: slow and obvious.
std::vector<bool> compositeTable(std::uint32_t limit) {
    std::vector<bool> composite(limit, false);
    for (std::uint32_t i = 0; i < limit; ++i) {
        if (i < 2) {
            composite[i] = true;
            continue;
        }
        for (std::uint32_t d = 2; d * d <= i; ++d) {
            if (i % d == 0) {
                composite[i] = true;
                break;
            }
        }
    }
    return composite;
}

const std::vector<bool>& composites() {
    static const std::vector<bool> table = compositeTable(kSieveLimit);
    return table;
}

int isPrime(const Digits& d) {
    return mpIsPrime(d.data(), d.size());
}

// 2^k + c (c may be negative, |c| < 2^k) as digits, by the test's own carries.
Digits powerOfTwoPlus(std::uint64_t k, std::int64_t c) {
    Digits d(k / 32 + 1, 0);
    d[k / 32] = digit{1} << (k % 32);
    std::uint64_t mag = c < 0 ? static_cast<std::uint64_t>(-c) : static_cast<std::uint64_t>(c);
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < d.size(); ++i) {
        std::uint64_t part = i == 0 ? mag & 0xFFFFFFFFu : i == 1 ? mag >> 32 : 0;
        if (c >= 0) {
            std::uint64_t s = std::uint64_t{d[i]} + part + carry;
            d[i] = static_cast<digit>(s);
            carry = s >> 32;
        } else {
            std::uint64_t sub = part + carry;
            carry = std::uint64_t{d[i]} < sub ? 1 : 0;
            d[i] = static_cast<digit>(std::uint64_t{d[i]} + (carry << 32) - sub);
        }
    }
    return d;
}

// "2^K-C", "2^K+C" (C decimal, below 2^63).
Digits fromPowerExpression(const std::string& e, std::uint64_t* k, std::int64_t* c) {
    std::size_t op = e.find_first_of("+-", 2);
    *k = std::stoull(e.substr(2, op - 2));
    std::int64_t mag = std::stoll(e.substr(op + 1));
    *c = e[op] == '-' ? -mag : mag;
    return powerOfTwoPlus(*k, *c);
}

std::uint64_t bitLength(const Digits& d) {
    std::uint64_t n = sigLen(d);
    if (n == 0) return 0;
    std::uint64_t bits = 32 * n;
    for (digit top = d[n - 1]; (top & 0x80000000u) == 0; top <<= 1) --bits;
    return bits;
}

// Second column of an OEIS data file ("n a(n)").
std::vector<Digits> oeisTerms(const std::string& name) {
    std::vector<Digits> terms;
    for (const auto& row : readTsv(name)) {
        const std::string& line = row[0];
        terms.push_back(digitsFromDec(line.substr(line.find(' ') + 1)));
    }
    return terms;
}

TEST(PrimeTables, MatchTheirRule) {
    const auto& composite = composites();
    std::vector<digit> primes;
    for (std::uint32_t i = 0; i < kSieveLimit && primes.size() < 10000; ++i) {
        if (!composite[i]) primes.push_back(i);
    }
    ASSERT_EQ(primes.size(), 10000u);
    for (std::size_t i = 0; i < 10000; ++i) {
        SCOPED_TRACE("primeTable[" + std::to_string(i) + "]");
        ASSERT_EQ(primeTable[i], primes[i]);
    }
    EXPECT_EQ(primeTable[0], 2u);
    EXPECT_EQ(primeTable[9999], 104729u);

    ASSERT_EQ(sizeof smallPrimes / sizeof smallPrimes[0], 167u);
    for (std::size_t i = 0; i < 167; ++i) EXPECT_EQ(smallPrimes[i], primes[i + 1]) << i;
    EXPECT_EQ(smallPrimes[0], 3u);
    EXPECT_EQ(smallPrimes[166], 997u);
}

// Every number below 10^5: the table look-up up to 997, trial division and
// the strong test above it. Every 7th number is also given with high zero
// digits, which must change nothing.
TEST(IsPrime, EveryNumberBelowOneHundredThousand) {
    const auto& composite = composites();
    for (digit i = 0; i < 100000; ++i) {
        int expected = composite[i] ? 0 : 1;
        ASSERT_EQ(mpIsPrime(&i, 1), expected) << i;
        if (i % 7 == 0) {
            digit padded[3] = {i, 0, 0};
            ASSERT_EQ(mpIsPrime(padded, 3), expected) << i << " in three digits";
        }
    }
}

TEST(IsPrime, EdgeCases) {
    struct Row {
        const char* what;
        Digits w;
        int prime;
    };
    const Row rows[] = {
        {"empty array", {}, 0},                                      // n = 0 reads nothing
        {"zero", {0}, 0},                                            // below 2
        {"one", {1}, 0},                                             // below 2
        {"two", {2}, 1},                                             // the even prime
        {"three", {3}, 1},                                           // smallest odd prime
        {"four", {4}, 0},                                            // even
        {"nine", {9}, 0},                                            // odd square, table look-up
        {"999", {999}, 0},                                           // 27·37, not in the table
        {"997", {997}, 1},                                           // last table entry
        {"997 squared", {994009}, 0},                                // trial division catches it
        {"1009", {1009}, 1},                                         // first prime past the table
        {"1009 squared", {1018081}, 0},                              // no factor below 1000: MR
        {"2^32 - 5", {0xFFFFFFFBu}, 1},                              // base bound w − 2 near 2^32
        {"2^32 - 1", {0xFFFFFFFFu}, 0},                              // 3·5·17·257·65537
        {"2^32 + 15", {15, 1}, 1},                                   // first prime above 2^32
        {"2^32 + 1", {1, 1}, 0},                                     // 641·6700417
        {"2^61 - 1", {0xFFFFFFFFu, 0x1FFFFFFFu}, 1},                 // Mersenne prime
        {"2^64 - 59", {0xFFFFFFC5u, 0xFFFFFFFFu}, 1},                // largest prime below 2^64
        {"2^64 - 1", {0xFFFFFFFFu, 0xFFFFFFFFu}, 0},                 // all-ones digits
        {"65537", {65537}, 1},                                       // w − 1 = 2^16
        {"119·2^23 + 1", {998244353}, 1},                            // m = 119, s = 23
        {"2^64 - 2^32 + 1", {1, 0xFFFFFFFFu}, 1},                    // s = 32: a whole digit
        {"165·2^100 + 1", {1, 0, 0, 0xA50}, 1},                      // s = 100 across digits
        {"163·2^100 + 1", {1, 0, 0, 0xA30}, 0},                      // composite, s = 100
        {"even, two digits", {0, 1}, 0},                             // 2^32, even
        {"prime with zero digits", {15, 1, 0, 0, 0}, 1},             // high zeros ignored
        {"(2^32 - 5)^2", digitsFromDec("18446744030759878681"), 0},  // prime square: MR
        {"(2^31 - 1)^2", digitsFromDec("4611686014132420609"), 0},   // prime square: MR
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(isPrime(r.w), r.prime);
    }
}

TEST(ProbablePrime, DirectCalls) {
    struct Row {
        const char* what;
        Digits w;
        int prime;
    };
    const Row rows[] = {
        {"empty array", {}, 0},                                   // nothing to test
        {"zero", {0}, 0},                                         // not prime
        {"one", {1}, 0},                                          // not prime
        {"two", {2}, 1},                                          // no base below it: must not loop
        {"three", {3}, 1},                                        // only base 2 = w − 1
        {"five", {5}, 1},                                         // bases 2, 3
        {"nine", {9}, 0},                                         // small odd composite
        {"even", {1000}, 0},                                      // even numbers are composite
        {"3 with high zeros", {3, 0, 0}, 1},                      // length does not matter
        {"2047", {2047}, 0},                                      // base-2 strong pseudoprime
        {"2^89 - 1", {0xFFFFFFFFu, 0xFFFFFFFFu, 0x1FFFFFFu}, 1},  // Mersenne prime
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(mpProbablePrime(r.w.data(), r.w.size()), r.prime);
    }
}

// Carmichael numbers fool the Fermat test for every base prime to them;
// strong pseudoprimes to the first prime bases fool Miller–Rabin with those
// bases. Random bases must see through all of them.
TEST(IsPrime, OeisPseudoprimesAreComposite) {
    for (const char* name :
         {"primality/A002997.txt", "primality/A001262.txt", "primality/A014233.txt"}) {
        auto terms = oeisTerms(name);
        ASSERT_FALSE(terms.empty()) << name;
        for (std::size_t i = 0; i < terms.size(); ++i) {
            SCOPED_TRACE(std::string(name) + " term " + std::to_string(i + 1));
            EXPECT_EQ(isPrime(terms[i]), 0);
            EXPECT_EQ(mpProbablePrime(terms[i].data(), terms[i].size()), 0);
        }
    }
}

// Strong pseudoprimes to one base and to every base up to 19 below 2^64,
// and base-2 strong pseudoprimes above 2^64 with no factor among the first
// 65 primes (so trial division cannot help).
TEST(IsPrime, StrongPseudoprimesAreComposite) {
    auto rows = readTsv("primality/composites.tsv");
    ASSERT_GT(rows.size(), 1000u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("composites.tsv " + rows[i][0] + " (" + rows[i][2] + ")");
        Digits w = digitsFromDec(rows[i][0]);
        EXPECT_EQ(isPrime(w), 0);
    }
}

// Rows up to kWycheproofMaxBits: the larger ones (composites of about 2100
// bits, primes up to 2880) cost seconds each with the present quadratic
// modular powers.
constexpr std::uint64_t kWycheproofMaxBits = 1300;

TEST(IsPrime, Wycheproof) {
    auto rows = readTsv("primality/wycheproof.tsv");
    ASSERT_EQ(rows.size(), 303u);
    int tested = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE("tcId " + r[2] + " " + r[3]);
        Digits w = digitsFromDec(r[0]);
        if (bitLength(w) > kWycheproofMaxBits) continue;
        EXPECT_EQ(isPrime(w), r[1] == "prime" ? 1 : 0);
        ++tested;
    }
    EXPECT_GT(tested, 200);
}

// The primes next to 2^K for K up to 200, and every odd number in the gaps
// they bound: between the largest prime below 2^K and 2^K, and between 2^K
// and the smallest prime above it, all are composite.
TEST(IsPrime, PrimesAndGapsNextToPowersOfTwo) {
    auto rows = readTsv("primality/primes.tsv");
    ASSERT_GT(rows.size(), 600u);
    std::uint64_t gapNumbers = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r[0] + " " + r[2]);
        std::uint64_t k;
        std::int64_t c;
        Digits p = fromPowerExpression(r[0], &k, &c);
        ASSERT_EQ(std::to_string(bitLength(p)), r[1]);
        EXPECT_EQ(isPrime(p), 1);
        bool prev = r[2].rfind("prev(", 0) == 0, next = r[2].rfind("next(", 0) == 0;
        if (!prev && !next) continue;
        // The odd numbers strictly between the prime and 2^K.
        std::int64_t from = prev ? c + 1 : 1, to = prev ? -1 : c - 1;
        for (std::int64_t g = from; g <= to; g += 2) {
            if (g == 0) continue;
            Digits q = powerOfTwoPlus(k, g);
            EXPECT_EQ(isPrime(q), 0) << "2^" << k << (g < 0 ? "" : "+") << g;
            ++gapNumbers;
        }
        EXPECT_EQ(isPrime(powerOfTwoPlus(k, 0)), 0) << "2^" << k;
    }
    EXPECT_GT(gapNumbers, 10000u);
}

// The bases are drawn from [2, bound] by rejection over a power-of-two mask.
TEST(RandomBase, RangeAndCoverage) {
    std::srand(12345);
    EXPECT_EQ(randomBase(0), 2u);  // empty range
    EXPECT_EQ(randomBase(1), 2u);
    EXPECT_EQ(randomBase(2), 2u);  // one value
    struct Row {
        digit bound;
        const char* why;
    };
    const Row rows[] = {
        {3, "two values: mask of one bit"},
        {10, "r = 8 needs a four-bit mask, half the draws rejected"},
        {17, "r = 15: the mask is exact"},
        {18, "r = 16: a five-bit mask, nearly half rejected"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        std::vector<int> seen(r.bound + 1, 0);
        const int draws = 1000 * static_cast<int>(r.bound);
        for (int i = 0; i < draws; ++i) {
            digit v = randomBase(r.bound);
            ASSERT_GE(v, 2u);
            ASSERT_LE(v, r.bound);
            ++seen[v];
        }
        // Each of the bound − 1 values is expected draws/(bound − 1) times.
        double expected = static_cast<double>(draws) / (r.bound - 1);
        for (digit v = 2; v <= r.bound; ++v) {
            EXPECT_GT(seen[v], 0.8 * expected) << v;
            EXPECT_LT(seen[v], 1.2 * expected) << v;
        }
    }
    // Full-width bounds: the top bit of the mask must be reachable.
    bool high = false;
    for (int i = 0; i < 200; ++i) {
        digit v = randomBase(0xFFFFFFFFu);
        ASSERT_GE(v, 2u);
        high = high || v >= 0x80000000u;
    }
    EXPECT_TRUE(high);
    for (int i = 0; i < 200; ++i) {
        digit v = randomBase(0x80000001u);
        ASSERT_GE(v, 2u);
        ASSERT_LE(v, 0x80000001u);
    }
}

}  // namespace

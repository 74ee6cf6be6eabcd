// The main generator and the random numbers built on it: XTEA against its
// published vectors, the X9.31 construction with its seeding byte order and
// key whitening, the byte order of randomBytes, the platform clocks, and the
// ranges, coverage and exact sizes of nrRandomBits, nrRandomBelow and
// nrRandomPrime.
//
// Most tests pin the time block, so that the generator's output follows
// from the seed alone and a failure can be replayed from the traced seed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "numbers/numr.h"
#include "support/num.h"
#include "support/testutil.h"

namespace {

// 2024-01-01 00:00:00 UTC as a FILETIME.
constexpr std::uint64_t kPinnedTime = 133485408000000000ull;

// Pins the time block and seeds the generator from the test seed.
class PinnedGenerator : public ::testing::Test {
  protected:
    TestRng rng;
    void SetUp() override {
        platformPinTimeBlock(kPinnedTime);
        randomSeed(static_cast<std::uint32_t>(rng.seed));
    }
    void TearDown() override { platformPinTimeBlock(0); }
};

Digits digitsOf(const NUMR* b) {
    return Digits(b->dig, b->dig + b->ndig);
}

std::uint32_t word(const std::string& hex8) {
    return static_cast<std::uint32_t>(std::stoul(hex8, nullptr, 16));
}

// The published XTEA vectors (32 cycles): key, plaintext, ciphertext, each
// big-endian, the first word of a block being v[0].
TEST(Xtea, PublishedVectors) {
    struct Row {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const Row rows[] = {
        {"000102030405060708090a0b0c0d0e0f", "4142434445464748", "497df3d072612cb5"},
        {"000102030405060708090a0b0c0d0e0f", "4141414141414141", "e78f2d13744341d8"},
        {"000102030405060708090a0b0c0d0e0f", "5a5b6e278948d77f", "4141414141414141"},
        {"00000000000000000000000000000000", "4142434445464748", "a0390589f8b8efa5"},
        {"00000000000000000000000000000000", "4141414141414141", "ed23375a821a8c2d"},
        {"00000000000000000000000000000000", "70e1225d6e4e7655", "4141414141414141"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.key) + " " + r.plain);
        std::string key = r.key, plain = r.plain, cipher = r.cipher;
        std::uint32_t k[4];
        for (int i = 0; i < 4; ++i) k[i] = word(key.substr(8 * i, 8));
        std::uint32_t v[2] = {word(plain.substr(0, 8)), word(plain.substr(8, 8))};
        xteaEncrypt(v, k);
        EXPECT_EQ(v[0], word(cipher.substr(0, 8)));
        EXPECT_EQ(v[1], word(cipher.substr(8, 8)));
    }
}

// The generator step by step from its seed: the words of the state in the
// byte order b3 b1 b2 b4 of four rand() results, the key whitened with
// E_K(DT) half by half, then I = E_K(DT), R = E_K(V ⊕ I), V = E_K(R ⊕ I)
// for each output R0.
struct GeneratorModel {
    std::uint32_t v[2], k[4], dt[2];

    GeneratorModel(std::uint32_t seed, std::uint64_t time) {
        dt[0] = static_cast<std::uint32_t>(time >> 32);
        dt[1] = static_cast<std::uint32_t>(time);
        std::srand(seed);
        auto next = [] {
            std::uint32_t b[4];
            for (auto& x : b) x = static_cast<std::uint32_t>(std::rand()) & 0xFF;
            return b[2] << 24 | b[0] << 16 | b[1] << 8 | b[3];
        };
        v[0] = next();
        v[1] = next();
        for (auto& x : k) x = next();
        std::uint32_t t[2] = {dt[0], dt[1]};
        xteaEncrypt(t, k);
        k[0] ^= t[0];
        k[1] ^= t[1];
        encryptInPlace(k[0], k[1]);
        k[2] ^= t[0];
        k[3] ^= t[1];
        encryptInPlace(k[2], k[3]);
    }
    void encryptInPlace(std::uint32_t& a, std::uint32_t& b) {
        std::uint32_t x[2] = {a, b};
        xteaEncrypt(x, k);
        a = x[0];
        b = x[1];
    }
    std::uint32_t next() {
        std::uint32_t i[2] = {dt[0], dt[1]};
        xteaEncrypt(i, k);
        std::uint32_t r[2] = {v[0] ^ i[0], v[1] ^ i[1]};
        xteaEncrypt(r, k);
        v[0] = r[0] ^ i[0];
        v[1] = r[1] ^ i[1];
        xteaEncrypt(v, k);
        return r[0];
    }
};

TEST_F(PinnedGenerator, FollowsTheConstructionFromItsSeed) {
    SCOPED_TRACE(rng.trace());
    for (std::uint32_t seed : {0u, 1u, 0xFFFFFFFFu, static_cast<std::uint32_t>(rng.next())}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        GeneratorModel model(seed, kPinnedTime);
        randomSeed(seed);
        for (int i = 0; i < 16; ++i) ASSERT_EQ(randomWord(), model.next()) << "word " << i;
    }
}

TEST_F(PinnedGenerator, SameSeedSameWordsAndTheClockChangesThem) {
    SCOPED_TRACE(rng.trace());
    auto draw = [](std::uint32_t seed) {
        randomSeed(seed);
        std::vector<std::uint32_t> out;
        for (int i = 0; i < 8; ++i) out.push_back(randomWord());
        return out;
    };
    auto seed = static_cast<std::uint32_t>(rng.next());
    std::vector<std::uint32_t> first = draw(seed);
    EXPECT_EQ(draw(seed), first);      // the seed fixes the sequence
    EXPECT_NE(draw(seed + 1), first);  // a neighbouring seed does not repeat it
    // The same seed a tick later: the whitened key and every I differ.
    platformPinTimeBlock(kPinnedTime + 1);
    EXPECT_NE(draw(seed), first);
    // Successive words of one sequence differ (V moves at every output).
    EXPECT_NE(first[0], first[1]);
}

// Bytes come low byte first, four to a word; a fifth byte starts a new word.
TEST_F(PinnedGenerator, RandomBytesTakeWordsLowByteFirst) {
    auto seed = static_cast<std::uint32_t>(rng.seed);
    randomSeed(seed);
    std::uint32_t w0 = randomWord(), w1 = randomWord(), w2 = randomWord();
    struct Row {
        std::uint64_t len;
        const char* why;
    };
    const Row rows[] = {
        {1, "one byte: the low byte of the first word"},
        {4, "exactly one word"},
        {5, "the fifth byte is the low byte of the second word"},
        {9, "three words, the last one used for one byte"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        randomSeed(seed);
        std::vector<unsigned char> buf(r.len + 1, 0xEE);
        EXPECT_EQ(randomBytes(buf.data(), r.len), r.len);
        const std::uint32_t words[] = {w0, w1, w2};
        for (std::uint64_t i = 0; i < r.len; ++i) {
            EXPECT_EQ(buf[i], (words[i / 4] >> (8 * (i % 4))) & 0xFF) << "byte " << i;
        }
        EXPECT_EQ(buf[r.len], 0xEE);  // nothing written past the length
    }
    randomSeed(seed);
    EXPECT_EQ(randomBytes(nullptr, 0), 0u);
}

TEST(Platform, ClocksAndProcess) {
    // The time block counts 100 ns from 1601: 11644473600 s before 1970.
    std::uint64_t before = static_cast<std::uint64_t>(std::time(nullptr));
    std::uint64_t dt = platformTimeBlock();
    std::uint64_t after = static_cast<std::uint64_t>(std::time(nullptr));
    std::uint64_t seconds = dt / 10000000 - 11644473600ull;
    EXPECT_GE(seconds + 1, before);
    EXPECT_LE(seconds, after + 1);
    // Sub-second resolution: the low digits are not all zero every time.
    bool fine = false;
    for (int i = 0; i < 100 && !fine; ++i) fine = platformTimeBlock() % 10000000 != 0;
    EXPECT_TRUE(fine);

    std::uint32_t ms = platformMillisSinceStart();
    EXPECT_LT(ms, 3600u * 1000u);               // this process started within the hour
    EXPECT_GE(platformMillisSinceStart(), ms);  // monotonic
    EXPECT_EQ(platformProcessId(), static_cast<std::uint32_t>(getpid()));

    platformPinTimeBlock(42);
    EXPECT_EQ(platformTimeBlock(), 42u);
    platformPinTimeBlock(0);
    EXPECT_NE(platformTimeBlock(), 42u);
}

// x gets at most k bits; over many draws every bit below k is seen both set
// and clear, the top one included, and nothing at or above bit k appears.
TEST_F(PinnedGenerator, RandomBitsRangeAndCoverage) {
    SCOPED_TRACE(rng.trace());
    Num x(Digits(40, 0xFFFFFFFFu));  // stale high digits must be cleared
    EXPECT_EQ(nrRandomBits(x, 0), 0u);
    EXPECT_EQ(x->ndig, 0u);
    EXPECT_EQ(nrIsZero(x), 1);
    for (std::uint64_t k : {1, 2, 5, 31, 32, 33, 63, 64, 65, 100, 1000}) {
        SCOPED_TRACE("k = " + std::to_string(k));
        std::vector<int> ones(k, 0);
        const int draws = 64;
        for (int d = 0; d < draws; ++d) {
            ASSERT_EQ(nrRandomBits(x, k), k);
            ASSERT_LE(nrBitLen(x), k);
            ASSERT_EQ(x->ndig, mpSigDigits(x->dig, x->ndig));  // normalised
            ASSERT_LE(x->ndig, (k + 31) / 32);
            for (std::uint64_t i = 0; i < k && i < 32 * x->ndig; ++i) {
                ones[i] += (x->dig[i / 32] >> (i % 32)) & 1;
            }
        }
        for (std::uint64_t i = 0; i < k; ++i) {
            EXPECT_GT(ones[i], 0) << "bit " << i << " never set";
            EXPECT_LT(ones[i], draws) << "bit " << i << " never clear";
        }
    }
}

TEST_F(PinnedGenerator, RandomBelowStaysBelowItsBound) {
    SCOPED_TRACE(rng.trace());
    Num x;
    struct Row {
        const char* what;
        Digits m;
    };
    const Row rows[] = {
        {"m = 1: only 0", {1}},
        {"m = 2: 0 or 1", {2}},
        {"m = 3: a quarter of the draws rejected", {3}},
        {"m = 2^32: one full digit", {0, 1}},
        {"m = 2^32 + 1: nearly half the draws rejected", {1, 1}},
        {"m with high zero digits", {5, 0, 0}},
        {"m = 2^64 - 1", {0xFFFFFFFFu, 0xFFFFFFFFu}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Num m(r.m);
        bool sawZero = false, sawHigh = false;
        for (int d = 0; d < 200; ++d) {
            std::uint64_t got = nrRandomBelow(x, m);
            ASSERT_EQ(nrCmp(x, m), -1);
            ASSERT_EQ(got, nrSigDigits(x));
            sawZero = sawZero || nrIsZero(x);
            // In the upper half of [0, m): 2x + 1 >= m.
            Num twice;
            nrAdd(twice, x, x);
            nrAddSmall(twice, twice, 1);
            sawHigh = sawHigh || nrCmp(twice, m) >= 0;
        }
        EXPECT_TRUE(sawHigh);
        if (nrBitLen(m) <= 2) {
            EXPECT_TRUE(sawZero);
        }
    }
    // Random bounds from 1 to 12 digits.
    for (int d = 0; d < 300; ++d) {
        Digits md = randomOperand(rng, 1 + rng.below(12));
        if (sigLen(md) == 0) md[0] = 1;
        Num m(md);
        nrRandomBelow(x, m);
        ASSERT_EQ(nrCmp(x, m), -1) << hexOf(md);
    }
}

// Rejection keeps the draws uniform: below 3 each value comes a third of
// the time (reducing a 2-bit draw mod 3 would give 0 half the time).
TEST_F(PinnedGenerator, RandomBelowIsUniform) {
    SCOPED_TRACE(rng.trace());
    Num x, m(Digits{3});
    int counts[3] = {0, 0, 0};
    for (int d = 0; d < 3000; ++d) {
        nrRandomBelow(x, m);
        ++counts[nrIsZero(x) ? 0 : x->dig[0]];
    }
    for (int c : counts) {
        EXPECT_GT(c, 850);
        EXPECT_LT(c, 1150);
    }
}

TEST_F(PinnedGenerator, RandomBelowAnEmptyRangeGivesZero) {
    Num x(Digits{7}), zero;
    EXPECT_EQ(nrRandomBelow(x, zero), 0u);
    EXPECT_EQ(nrIsZero(x), 1);
}

TEST_F(PinnedGenerator, RandomPrimeHasExactlyKBits) {
    SCOPED_TRACE(rng.trace());
    Num w(Digits(20, 0xFFFFFFFFu));  // ndig must come out as ⌈k/32⌉ whatever w held
    for (std::uint32_t k : {2u, 3u, 31u, 32u, 33u, 64u, 256u}) {
        SCOPED_TRACE("k = " + std::to_string(k));
        for (int draw = 0; draw < 3; ++draw) {
            ASSERT_EQ(nrRandomPrime(w, k), 0);
            EXPECT_EQ(w->ndig, (k + 31) / 32);
            EXPECT_EQ(nrBitLen(w), k);
            EXPECT_EQ(mpIsPrime(w->dig, w->ndig), 1) << hexOf(digitsOf(w));
        }
    }
    // Two bits: the start is always 3, itself prime.
    ASSERT_EQ(nrRandomPrime(w, 2), 0);
    EXPECT_EQ(digitsOf(w), Digits{3});
}

// The searches with few candidates: k = 3 starts at 5 or 7 (both prime);
// k = 1 starts at 1, whose bit 0 never clears, and stops at 3; k = 4 may
// run past 15 and fail, but never loops; k = 0 has no candidate.
TEST_F(PinnedGenerator, RandomPrimeForTinyBitCounts) {
    SCOPED_TRACE(rng.trace());
    Num w;
    std::set<digit> seen;
    for (int d = 0; d < 40; ++d) {
        ASSERT_EQ(nrRandomPrime(w, 3), 0);
        seen.insert(w->dig[0]);
    }
    EXPECT_EQ(seen, (std::set<digit>{5, 7}));

    ASSERT_EQ(nrRandomPrime(w, 1), 0);
    EXPECT_EQ(digitsOf(w), Digits{3});

    for (int d = 0; d < 40; ++d) {
        int failed = nrRandomPrime(w, 4);
        ASSERT_EQ(w->ndig, 1u);
        if (failed == 0) {
            EXPECT_TRUE(w->dig[0] == 11 || w->dig[0] == 13) << w->dig[0];
        } else {
            EXPECT_EQ(w->dig[0], 17u);  // the candidate after 15 outgrew 4 bits
        }
    }

    EXPECT_EQ(nrRandomPrime(w, 0), 1);
    EXPECT_EQ(nrIsZero(w), 1);
}

}  // namespace

// Helpers shared by the library tests: a seeded generator whose seed is
// printed on failure, operands in the patterns that break carries and
// quotient estimates, and hexadecimal/decimal text written and read
// independently of the library, so tests never use the code they check as
// their own oracle.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "digits/digits.h"

using Digits = std::vector<digit>;

// Seed: ZOLT_TEST_SEED from the environment, else a fixed default. Use
// SCOPED_TRACE(rng.trace()) so a failure names it.
struct TestRng {
    std::uint64_t seed;
    std::mt19937_64 gen;
    TestRng();
    explicit TestRng(std::uint64_t s) : seed(s), gen(s) {}
    std::uint64_t next() { return gen(); }
    digit digitAny() { return static_cast<digit>(gen()); }
    std::uint64_t below(std::uint64_t n) { return n ? gen() % n : 0; }
    std::string trace() const { return "seed " + std::to_string(seed); }
};

// n digits in one of several patterns: uniform, all ones, a power of two,
// 2^k - 1, 2^k + 1, top digit 0x80000000, sparse digits, high zero digits.
Digits randomOperand(TestRng& rng, std::uint64_t n);
// Uniform digits with a non-zero top digit (exactly n significant digits).
Digits randomFull(TestRng& rng, std::uint64_t n);

// Lower-case hexadecimal without leading zeros ("0" for zero).
std::string hexOf(const digit* d, std::uint64_t n);
inline std::string hexOf(const Digits& d) {
    return hexOf(d.data(), d.size());
}
Digits digitsFromHex(const std::string& hex);
// Decimal text and back by schoolbook base-10^9 steps.
std::string decOf(const digit* d, std::uint64_t n);
inline std::string decOf(const Digits& d) {
    return decOf(d.data(), d.size());
}
Digits digitsFromDec(const std::string& dec);

// Digits resized to n (cut or zero-padded).
Digits padTo(Digits d, std::uint64_t n);
// Significant length of a vector of digits.
std::uint64_t sigLen(const Digits& d);
// Value equality ignoring leading zero digits.
bool sameValue(const Digits& a, const Digits& b);

// Rows of a tab-separated file under tests/data; blank lines and lines that
// start with '#' are skipped.
std::vector<std::vector<std::string>> readTsv(const std::string& name);

// Side-by-side measurement of zolt's number library against GMP in one
// process: every case is one operation done by both libraries on the same
// operand values. The runner (side_main.cpp) times the two in alternating
// samples and reports, per case, the median over rounds of the per-round
// ratio zolt/GMP, which stays meaningful on a shared, noisy machine where an
// absolute time does not.
//
// A family file registers its cases with SIDE_CASES; each case owns its
// operands (captured by the two closures) and must leave them unchanged, so
// that every sample repeats the same work.
#pragma once

#include <gmp.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "digits/digits.h"

namespace side {

struct Case {
    std::string family;  // operation family: "mul", "sqrt", "modexp-odd", ...
    std::string size;    // the row's label: "1e4" (decimal digits), "2048b" (bits)
    double x;            // the size as a number, for the charts' axis
    std::function<void()> zolt;
    std::function<void()> gmp;
};

void add(Case c);
const std::vector<Case>& cases();

// Digits of a number of d decimal digits: ⌈d·log2(10)/32⌉.
std::size_t digitsOfDecimal(double d);
// n random digits from a fixed seed, the top bit of the top digit set.
std::vector<digit> randomDigits(std::size_t n, std::uint64_t seed);
// z = the value of the digit array.
void toMpz(mpz_t z, const digit* d, std::size_t n);
// The row label of a decimal size: "1e4", "3e5", "100".
std::string decimalLabel(double d);
// Keeps the compiler from dropping a result.
void keep(const void* p);

// An mpz_t that clears itself.
struct Mpz {
    mpz_t z;
    Mpz() { mpz_init(z); }
    ~Mpz() { mpz_clear(z); }
    Mpz(const Mpz&) = delete;
    Mpz& operator=(const Mpz&) = delete;
    operator mpz_ptr() { return z; }
};

struct Registrar {
    explicit Registrar(void (*f)()) { f(); }
};

}  // namespace side

// Defines a function that registers a family's cases at program start.
#define SIDE_CASES(name)                                \
    static void name();                                 \
    static const side::Registrar name##Registrar(name); \
    static void name()

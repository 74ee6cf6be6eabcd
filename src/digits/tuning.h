// Thresholds of the library's fast algorithms, kept beside each algorithm as
// named defaults and gathered here so that tests can lower them and reach the
// recursive code with small operands. Internal to the library and its tests.
//
// One pattern for every family: the family's file keeps each measured
// default as a named constant beside the note on how it was measured (each
// repeated by `make calibrate`, bench/calibrate.cpp), gathers them into one
// constant kDefaultTuning and holds the values in use in one variable,
// tuning; the getter returns it, the setter stores it and clamps what needs
// clamping (the "values below ... act as ..." of each struct), so that the
// dispatchers read the fields as they are.
#pragma once

#include <cstdint>

// Decimal conversions (text.cpp): at and above these sizes mpToText and
// mpLoadDecimal switch from the linear-chunk methods to divide and conquer
// through the powers 10^(19·2^k).
struct textTuning {
    std::uint64_t toDecimalDigits;   // significant digits of the value
    std::uint64_t loadDecimalChars;  // decimal characters of the text
    // From scaledDigits significant digits on (and toDecimalDigits), the
    // output runs the scaled remainder tree instead of dividing at every
    // level; its leaves are the nodes of at most scaledLeafChars characters.
    // Left out of a brace list, both are off: the division tree alone.
    std::uint64_t scaledDigits = ~std::uint64_t{0};
    std::uint64_t scaledLeafChars = 0;
    // Its products, once their cyclic length reaches scaledCyclicDigits,
    // form only the digits they need, as a cyclic product by a transform of
    // the power shared by its level.
    std::uint64_t scaledCyclicDigits = ~std::uint64_t{0};
};

textTuning currentTextTuning();
void setTextTuning(const textTuning& t);
// The measured defaults.
textTuning defaultTextTuning();

// Modular exponentiation (powmod.cpp): odd moduli use Montgomery products on
// 64-bit limbs (limbBits = 64: one product-scanning pass per product with
// the reduction interleaved; 32 selects the portable 32-bit kernel of a
// schoolbook product and a separate reduction, the only one where the
// compiler has no 128-bit product). From fastProductDigits significant
// digits of the modulus on, either kernel forms the product or square with
// mpMul/mpSqr and reduces it separately. Even moduli m = 2^s·o join the
// powers modulo o and 2^s; the products modulo 2^s keep only their low
// halves, formed from lowSplitDigits digits on by splitting them in two (a
// full product of the low halves and two low halves of cross products).
// lowSplitDigits below 4 acts as 4. With ifma set, odd moduli of ifmaDigits
// to ifmaMaxDigits significant digits (at most 8318 bits) run the whole power
// in radix 2^52 with AVX-512 IFMA instead, where the processor has it and
// ZOLT_KERNELS=portable is not set; the measured defaults set it.
struct powModTuning {
    unsigned limbBits;
    std::uint64_t fastProductDigits;
    std::uint64_t lowSplitDigits = 96;
    bool ifma = false;
    std::uint64_t ifmaDigits = 32;
    std::uint64_t ifmaMaxDigits = 260;
    // From redcProductDigits on (and fastProductDigits), the reduction too
    // is formed by products (a low half and a full mpMul) instead of word
    // by word. Off by default (see powmod.cpp's measurement).
    std::uint64_t redcProductDigits = ~std::uint64_t{0};
};

powModTuning currentPowModTuning();
void setPowModTuning(const powModTuning& t);
powModTuning defaultPowModTuning();

// Greatest common divisor (gcd.cpp) and modular inverse (modular.cpp): at and
// above these significant digits of the smaller operand, Lehmer's
// multi-step reductions replace single Euclidean (or binary) steps.
// limbBits 64 simulates them on 128 bits with cofactors below 2^63 applied
// over 64-bit limbs; 32 selects the portable 62-bit simulation with
// cofactors below 2^32 (the only one where the compiler has no 128-bit
// product). From halfGcdDigits significant digits of the smaller operand
// on, the gcd reduces by Möller's subquadratic half-gcd, whose recursion
// hands pieces below a third of that size to Lehmer's steps. Lehmer's
// thresholds below 2 act as 2, halfGcdDigits below 8 as 8.
struct gcdTuning {
    std::uint64_t lehmerGcdDigits;
    std::uint64_t lehmerInvDigits;
    unsigned limbBits = 64;
    std::uint64_t halfGcdDigits = 1500;
    // The modular inverse's half-gcd with cofactors (modular.cpp): from
    // these significant digits of the smaller remainder on, pieces below a
    // third of it to Lehmer's steps. Values below 8 act as 8.
    std::uint64_t halfInvDigits = 700;
    // Below halfInvDigits, the inverse takes the half-gcd from these
    // significant digits of the smaller remainder on while its coefficients
    // are at least twice as long as the remainders. Values below 8 act as 8.
    std::uint64_t halfInvLongDigits = 128;
};

gcdTuning currentGcdTuning();
void setGcdTuning(const gcdTuning& t);
gcdTuning defaultGcdTuning();

// Long division (div.cpp): when the divisor and the quotient both have at
// least recursiveDigits significant digits, mpDivMod divides by
// Burnikel–Ziegler recursion, down to pieces of half that size, which
// Algorithm D divides; below, by Algorithm D alone. When both have at least
// newtonDigits (or the divisor a third of that and the quotient eight times
// the divisor), it divides by blocks of quotient digits from a Newton
// reciprocal of the divisor's top digits instead (Barrett's method). Values
// below 4 act as 4. Algorithm D runs on 64-bit limbs with a 3/2 reciprocal
// (limbBits = 64); 32 selects the portable kernel on 32-bit digits (the only
// one where the compiler has no 128-bit product). mpDivQuot, which forms no
// remainder, approximates the quotient from the divisor's top digits, and
// splits quotients of at least approxDigits digits (values below 4 act as
// 4) into an exact top half and an approximated bottom half; a quotient
// below cutDigits digits by a divisor less than cutDigits digits longer it
// divides exactly.
struct divTuning {
    std::uint64_t recursiveDigits;
    std::uint64_t newtonDigits = 5500;
    unsigned limbBits = 64;
    std::uint64_t approxDigits = 576;
    std::uint64_t cutDigits = 16;
};

divTuning currentDivTuning();
void setDivTuning(const divTuning& t);
divTuning defaultDivTuning();

// Multiplication (mul.cpp, mul_toom.cpp, mul_ntt.cpp) and squaring (sqr.cpp):
// significant digits of the shorter factor (of x for squares) at and above
// which Karatsuba, Toom-3 and the three-prime number-theoretic transform take
// over from the method below. Values below 4 act as 4.
struct mulTuning {
    std::uint64_t karatsubaDigits;
    std::uint64_t toomDigits;
    std::uint64_t nttDigits;
    std::uint64_t sqrKaratsubaDigits;
    std::uint64_t sqrToomDigits;
    std::uint64_t sqrNttDigits;
    // The Toom ladder above Toom-3 (mul_toom.cpp), in significant digits of
    // the shorter factor: Toom-4 for factors of about equal length; the
    // unbalanced Toom-3/2 and Toom-4/2, and Toom-4/3, chosen by the ratio of
    // the lengths instead of cutting the longer factor into pieces; the
    // Toom-4 square. The defaults are mul.cpp's measured ones.
    std::uint64_t toom4Digits = 500;
    std::uint64_t toom32Digits = 150;
    std::uint64_t toom43Digits = 200;
    std::uint64_t sqrToom4Digits = 500;
    // Toom-6 for factors of about equal length, and its square, above
    // Toom-4 (mul_toom.cpp).
    std::uint64_t toom6Digits = 1600;
    std::uint64_t sqrToom6Digits = 2000;
    // The transform also takes a product whose shorter factor has at least
    // half of nttDigits when both factors together have at least these
    // significant digits (mul.cpp): the unbalanced shapes, whose transform
    // pays for the longer factor's length once.
    std::uint64_t nttProductDigits = 840;
};

mulTuning currentMulTuning();
void setMulTuning(const mulTuning& t);
mulTuning defaultMulTuning();

// Factorials and binomial coefficients (combin.cpp): products of packed
// one-limb factors go by a balanced tree whose leaves multiply up to
// leafLimbs limbs one at a time. n! from swingFactorialN on takes the prime
// swing, below it the plain product of odd parts. C(n, k), m = min(k, n−k):
// below binomialPrimeFactors by exact steps, else from its prime
// factorisation while ⌊n/m⌋ <= binomialSieveRatio, else as the quotient of
// (n−m, n] by m!. leafLimbs below 1 acts as 1, swingFactorialN below 2 as 2,
// binomialPrimeFactors below 1 as 1.
struct combinTuning {
    std::uint64_t leafLimbs;
    std::uint32_t swingFactorialN;
    std::uint32_t binomialPrimeFactors;
    std::uint32_t binomialSieveRatio;
};

combinTuning currentCombinTuning();
void setCombinTuning(const combinTuning& t);
combinTuning defaultCombinTuning();

// One-digit division (small.cpp): from reciprocalDigits digits of the
// dividend on, mpDivSmall divides 64-bit limbs by the precomputed reciprocal
// of the normalised divisor, and from foldDigits on, mpModSmall folds eight
// limbs a step with precomputed powers of 2^64 mod d; below, one hardware
// division per digit. From splitDigits on, mpDivSmall divides the two halves
// of the dividend as two interleaved chains, the lower one from the
// remainder of the upper half. limbBits 32 selects the per-digit division
// at every size (the only kernel where the compiler has no 128-bit product).
struct shortDivTuning {
    std::uint64_t reciprocalDigits;
    std::uint64_t foldDigits;
    std::uint64_t splitDigits;
    unsigned limbBits = 64;
    // The square root's top level divides approximately (to within a few
    // units, by halves of its quotient) from this many quotient digits;
    // below 4 acts as 4 (measured default: see roots.cpp).
    std::uint64_t approxDigits = 40;
    // ... and below this many, where mpDivMod's Newton reciprocal makes the
    // one exact division the cheaper (measured default: see roots.cpp).
    std::uint64_t approxMaxDigits = 24000;
};

shortDivTuning currentShortDivTuning();
void setShortDivTuning(const shortDivTuning& t);
shortDivTuning defaultShortDivTuning();

// Worker threads (parallel.cpp): a piece of work producing at least
// forkDigits digits may run on a thread of its own; values below 1 act as 1.
struct parallelTuning {
    std::uint64_t forkDigits;
};

parallelTuning currentParallelTuning();
void setParallelTuning(const parallelTuning& t);
parallelTuning defaultParallelTuning();

// Integer roots (roots.cpp): each level of the square and cube root
// recursions divides by Algorithm D of its own while the divisor has fewer
// than shortDivDigits digits, and through mpDivMod from there on. limbBits 64 runs the recursions
// on 64-bit limbs (the square root's levels split on whole limbs, two-limb and one-limb base cases
// in registers); 32 selects the portable code on 32-bit digits (the only one
// where the compiler has no 128-bit product). shortDivDigits below 2 acts as
// 2.
struct rootTuning {
    std::uint64_t shortDivDigits;
    unsigned limbBits = 64;
    // The square root's top level divides approximately (to within a few
    // units, by halves of its quotient) from this many quotient digits;
    // below 4 acts as 4 (measured default: see roots.cpp).
    std::uint64_t approxDigits = 40;
    // ... and below this many, where mpDivMod's Newton reciprocal makes the
    // one exact division the cheaper (measured default: see roots.cpp).
    std::uint64_t approxMaxDigits = 24000;
};

rootTuning currentRootTuning();
void setRootTuning(const rootTuning& t);
rootTuning defaultRootTuning();

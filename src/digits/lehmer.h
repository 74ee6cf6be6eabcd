// Lehmer's multi-step reductions of the Euclidean algorithm (Knuth, TAOCP
// vol. 2, §4.5.2, Algorithm L) in lehmer.cpp, shared by the gcd (gcd.cpp)
// and the modular inverse (modular.cpp). Internal to the library.
//
// Two widths, chosen by gcdTuning::limbBits (tuning.h):
//  64: the steps are simulated on the leading 128 bits with Jebelean's exact
//      test of each quotient, in two stages on 64-bit words with cofactors
//      below 2^32 each, whose product reaches 2^63 (about 60 bits of
//      progress a step), and the combinations run over 64-bit limbs with
//      128-bit products. Only where the compiler has a 128-bit product.
//  32: Knuth's simulation on the leading 62 bits with cofactors below 2^32,
//      applied digit by digit: the portable method and the reference.
#pragma once

#include <cstdint>

#include "digits/digits.h"

// The product of the Euclidean steps simulated on the leading bits: after
// `steps` steps the remainders (u, v) become
//   even steps: (a·u − b·v, d·v − c·u)     odd steps: (b·v − a·u, c·u − d·v)
// and the Euclidean coefficients of either, taken as magnitudes with signs
// alternating as in Algorithm X, follow (s, t) -> (a·s + b·t, c·s + d·t).
// The magnitudes stay below 2^63 with 64-bit limbs, 2^32 with digits.
struct lehmerSteps {
    std::uint64_t a, b, c, d;
    std::uint64_t steps;
};

// The width actually used for a requested limbBits: 64 only where 128-bit
// products exist, else 32.
unsigned lehmerLimbBits(unsigned requested);

// Simulates the Euclidean steps of u >= v > 0 (len = significant digits of
// u); returns false when not even one quotient is certain, so a division
// step must be taken instead. With floorBits > 0 the run stops before a
// remainder could fall below 2^floorBits (the half-gcd's bound); only the
// 64-bit simulation keeps such a bound, the 32-bit one then takes no step.
bool lehmerMatrix(lehmerSteps& mat, const digit* u, const digit* v, std::uint64_t len,
                  unsigned limbBits, std::uint64_t floorBits = 0);

// In place: (u, v) <- the remainders of the matrix, over len digits (the
// exact values fit); u and v are distinct arrays. With 64-bit limbs the work runs over ⌈len/2⌉
// limbs, so for odd len the digit u[len] (and v[len]) must exist and be zero.
void lehmerApply(digit* u, digit* v, const lehmerSteps& mat, std::uint64_t len, unsigned limbBits);

// In place: (x, y) <- (a·x + b·y, c·x + d·y) over len digits, the values
// known to fit; the same rule for odd len as lehmerApply.
void lehmerCombine(digit* x, digit* y, const lehmerSteps& mat, std::uint64_t len,
                   unsigned limbBits);

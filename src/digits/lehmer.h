// Lehmer's double-digit steps of the Euclidean algorithm (Knuth, TAOCP
// vol. 2, §4.5.2, Algorithm L), shared by the gcd (gcd.cpp) and the modular
// inverse (modular.cpp). Internal to the library.
#pragma once

#include <cstdint>

#include "digits/digits.h"

// The product of the Euclidean steps simulated on the leading bits: after
// `steps` steps the remainders (u, v) become
//   even steps: (a·u − b·v, d·v − c·u)     odd steps: (b·v − a·u, c·u − d·v)
// and the Euclidean coefficients of either, taken as magnitudes with signs
// alternating as in Algorithm X, follow (s, t) -> (a·s + b·t, c·s + d·t).
// The magnitudes stay below 2^32.
struct LehmerMatrix {
    digit a, b, c, d;
    std::uint64_t steps;
};

// Simulates the Euclidean steps of u >= v > 0 (len = significant digits of
// u) on their leading 62 bits; returns false when not even one quotient is
// certain, so a division step must be taken instead.
bool lehmerMatrix(LehmerMatrix& mat, const digit* u, const digit* v, std::uint64_t len);

// (u', v') of the matrix into nu, nv (len digits each; the exact values fit).
// nu and nv must not overlap u or v.
void lehmerApply(digit* nu, digit* nv, const LehmerMatrix& mat, const digit* u, const digit* v,
                 std::uint64_t len);

// w = a·x + b·y over len digits, the sum known to fit. w must not overlap x or y.
void lehmerAddCombine(digit* w, const digit* x, digit a, const digit* y, digit b,
                      std::uint64_t len);

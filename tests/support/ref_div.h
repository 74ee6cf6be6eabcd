// Plain reference versions of the division family, slow and obviously
// correct, written without the library: the fast routines are checked
// against them on random operands.
#pragma once

#include <cstdint>

#include "digits/digits.h"

// q, r (ul digits each) = ⌊u/v⌋, u mod v by binary shift-and-subtract, one
// quotient bit per step. Returns 0, or -1 with q = r = 0 when v is zero.
// q and r must not overlap u, v or each other.
int refDivMod(digit* q, digit* r, const digit* u, std::uint64_t ul, const digit* v,
              std::uint64_t vl);

// w (2n digits) = x·x by the schoolbook product. w must not overlap x.
void refSqr(digit* w, const digit* x, std::uint64_t n);

// w = gcd(x, y) by Euclid's remainders (refDivMod), gcd(x, 0) = x. All n
// digits; w may be x or y.
void refGcd(digit* w, const digit* x, const digit* y, std::uint64_t n);

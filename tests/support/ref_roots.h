// Plain reference versions of the roots and of modular exponentiation, the
// slow, obvious way, for the fast routines to be checked against.
#pragma once

#include "digits/digits.h"

// w = ⌊√u⌋ by Newton's iteration started at u itself (n digits each).
void refFloorSqrt(digit* w, const digit* u, std::uint64_t n);
// w = ⌊∛u⌋ by Newton's iteration started at u itself (n digits each).
void refFloorCbrt(digit* w, const digit* u, std::uint64_t n);
// w = x^e mod m by right-to-left binary exponentiation through mpMulMod;
// e = 0 gives 1 mod m (1 for m = 0), other exponents with m = 0 give 0.
// All n digits; w must not overlap x, e or m.
void refPowMod(digit* w, const digit* x, const digit* e, const digit* m, std::uint64_t n);

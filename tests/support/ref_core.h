// Plain reference versions of the core digit routines, written the slow,
// obvious way with 16-bit half-digit products, for the fast routines to be
// checked against.
#pragma once

#include "digits/digits.h"

// (hi, lo) = x·y from four 16-bit partial products.
void refMulDigit(digit x, digit y, digit* hi, digit* lo);
// w (un + vn digits) = u·v, schoolbook over every digit.
void refMul(digit* w, const digit* u, std::uint64_t un, const digit* v, std::uint64_t vn);
// w = u + v (n digits each), returns the carry; w = u - v, returns the
// borrow; by comparisons of single digits, no double-digit arithmetic.
digit refAdd(digit* w, const digit* u, const digit* v, std::uint64_t n);
digit refSub(digit* w, const digit* u, const digit* v, std::uint64_t n);
// w = u·2^s mod 2^(32n) and w = ⌊u/2^s⌋, one bit at a time; w must not
// overlap u.
void refShl(digit* w, const digit* u, std::uint64_t s, std::uint64_t n);
void refShr(digit* w, const digit* u, std::uint64_t s, std::uint64_t n);

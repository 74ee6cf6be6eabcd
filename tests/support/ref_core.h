// Plain reference versions of the core digit routines, written the slow,
// obvious way with 16-bit half-digit products, for the fast routines to be
// checked against.
#pragma once

#include "digits/digits.h"

// (hi, lo) = x·y from four 16-bit partial products.
void refMulDigit(digit x, digit y, digit* hi, digit* lo);
// w (un + vn digits) = u·v, schoolbook over every digit.
void refMul(digit* w, const digit* u, std::uint64_t un, const digit* v, std::uint64_t vn);

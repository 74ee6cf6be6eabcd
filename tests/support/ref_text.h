// Plain byte-wise radix conversions of digit arrays, kept as the oracle for
// mpToText, mpLoadDecimal and mpLoadHex: every octet of the value is pushed
// through a buffer of radix digits (or every character through a buffer of
// octets) one byte step at a time. Quadratic and slow; same contracts.
#pragma once

#include <cstdint>

#include "digits/digits.h"

std::uint64_t refToText(const digit* d, std::uint64_t n, char* out, std::uint64_t size,
                        std::uint32_t radix);
std::uint64_t refLoadDecimal(digit* d, std::uint64_t n, const char* text);
std::uint64_t refLoadHex(digit* d, std::uint64_t n, const char* text);

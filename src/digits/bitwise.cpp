// Bitwise operations, digit by digit; w may be u or v. The loops are plain so
// that the compiler can vectorise them.
#include "digits/digits.h"

void mpXor(digit* w, const digit* u, const digit* v, std::uint64_t n) {
    for (std::uint64_t i = 0; i < n; ++i) w[i] = u[i] ^ v[i];
}

void mpOr(digit* w, const digit* u, const digit* v, std::uint64_t n) {
    for (std::uint64_t i = 0; i < n; ++i) w[i] = u[i] | v[i];
}

void mpAnd(digit* w, const digit* u, const digit* v, std::uint64_t n) {
    for (std::uint64_t i = 0; i < n; ++i) w[i] = u[i] & v[i];
}

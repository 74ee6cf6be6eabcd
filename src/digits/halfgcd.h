// Möller's half-gcd reduction (gcd.cpp), shared by the gcd and the modular
// inverse (modular.cpp). Internal to the library.
#pragma once

#include <cstdint>

#include "digits/digits.h"

// A cofactor matrix e = (m00, m01; m10, m11), each entry cap digits kept
// clear above len, with the sign of its determinant. With one row, only
// (m00, m01) is kept: a row vector, such as the modular inverse's
// coefficients, which mulCofactorMatrix takes to r·M.
struct cofactorMatrix {
    std::uint64_t cap, len = 1;
    int rows;
    mpScratch store;
    digit* e[4];
    bool negative = false;
    explicit cofactorMatrix(std::uint64_t c, int r = 2)
        : cap(c + (c & 1)), rows(r), store(2 * static_cast<std::uint64_t>(r) * cap) {
        for (int i = 0; i < 2 * r; ++i) e[i] = store + i * cap;
        for (int i = 2 * r; i < 4; ++i) e[i] = nullptr;
        e[0][0] = 1;
        if (r == 2) e[3][0] = 1;
    }
    void refreshLen(std::uint64_t bound) {
        len = 1;
        for (int i = 0; i < 2 * rows; ++i) {
            const std::uint64_t l = mpSigDigits(e[i], bound);
            if (l > len) len = l;
        }
    }
};

struct halfGcdParams {
    std::uint64_t threshold;  // below it, pieces reduce by Lehmer's steps
    unsigned limbBits;
};

// The reduction of (a, b), below 2^(32n) each, in place: a non-negative M of
// determinant ±1 (the sign in M.negative) with (a; b) = M·(a'; b'), both new
// values at or above 2^(32s), s = ⌊n/2⌋ + 1, and |a' − b'| < 2^(32s). a[n] and
// b[n] must exist and be zero. m, when given, is the identity with at least
// n + 8 digits an entry and receives M, or a row r, whose r·M must fit its
// cap, and receives r·M. False when no step was possible.
bool halfGcd(digit* a, digit* b, std::uint64_t n, cofactorMatrix* m, const halfGcdParams& hp);

// m ← m·k, by products, m with one row or two; the entries of the product
// must fit m's cap.
void mulCofactorMatrix(cofactorMatrix& m, const cofactorMatrix& k);

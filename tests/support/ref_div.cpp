#include "support/ref_div.h"

#include <vector>

namespace {

using Vec = std::vector<digit>;

std::uint64_t sigOf(const digit* a, std::uint64_t n) {
    while (n && a[n - 1] == 0) --n;
    return n;
}

bool bitOf(const digit* a, std::uint64_t i) {
    return (a[i / 32] >> (i % 32)) & 1;
}

// a >= b, both n digits.
bool notBelow(const Vec& a, const Vec& b) {
    for (std::size_t i = a.size(); i-- > 0;)
        if (a[i] != b[i]) return a[i] > b[i];
    return true;
}

void subtractInPlace(Vec& a, const Vec& b) {
    std::uint64_t borrow = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::uint64_t d = std::uint64_t{a[i]} - b[i] - borrow;
        a[i] = static_cast<digit>(d);
        borrow = (d >> 32) & 1;
    }
}

// a = 2a + bit; a has a spare top digit, so nothing is lost.
void shiftInBit(Vec& a, bool bit) {
    digit carry = bit ? 1 : 0;
    for (auto& x : a) {
        digit out = x >> 31;
        x = static_cast<digit>(x << 1) | carry;
        carry = out;
    }
}

}  // namespace

int refDivMod(digit* q, digit* r, const digit* u, std::uint64_t ul, const digit* v,
              std::uint64_t vl) {
    for (std::uint64_t i = 0; i < ul; ++i) q[i] = r[i] = 0;
    std::uint64_t vs = sigOf(v, vl);
    if (vs == 0) return -1;
    Vec den(v, v + vs), rem(vs + 1, 0);
    den.push_back(0);
    // Every prefix of u shorter than vs digits is below v, so no quotient bit
    // is set above digit `start`: rem starts as the top vs-1 digits of u.
    std::uint64_t us = sigOf(u, ul), start = us > vs - 1 ? us - (vs - 1) : 0;
    for (std::uint64_t i = start; i < us; ++i) rem[i - start] = u[i];
    // Invariant: rem < v, rem = (the bits of u from bit i up) mod v.
    for (std::uint64_t i = 32 * start; i-- > 0;) {
        shiftInBit(rem, bitOf(u, i));
        if (notBelow(rem, den)) {
            subtractInPlace(rem, den);
            q[i / 32] |= digit{1} << (i % 32);
        }
    }
    // rem < v and rem <= u, so it fits in ul digits.
    for (std::uint64_t i = 0; i < ul && i < rem.size(); ++i) r[i] = rem[i];
    return 0;
}

void refSqr(digit* w, const digit* x, std::uint64_t n) {
    for (std::uint64_t i = 0; i < 2 * n; ++i) w[i] = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
        std::uint64_t carry = 0;
        for (std::uint64_t j = 0; j < n; ++j) {
            std::uint64_t t = std::uint64_t{x[i]} * x[j] + w[i + j] + carry;
            w[i + j] = static_cast<digit>(t);
            carry = t >> 32;
        }
        w[i + n] = static_cast<digit>(carry);
    }
}

void refGcd(digit* w, const digit* x, const digit* y, std::uint64_t n) {
    Vec a(x, x + n), b(y, y + n), q(n), r(n);
    // (a, b) <- (b, a mod b) until b = 0.
    while (sigOf(b.data(), n) != 0) {
        refDivMod(q.data(), r.data(), a.data(), n, b.data(), n);
        a = b;
        b = r;
    }
    for (std::uint64_t i = 0; i < n; ++i) w[i] = a[i];
}

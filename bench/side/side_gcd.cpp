// Greatest common divisors and modular inverses. The gcd of two random
// numbers and of two numbers with a large common factor (the product of a
// shared random half and random cofactors), 256 bits to 10^6 decimal digits;
// inverses modulo a random odd modulus (256 bits to 10^5 decimal digits)
// and modulo a prime (the next prime above a random value, found by GMP;
// 256 to 4096 bits).
#include <memory>

#include "side.h"

namespace {

struct GcdOperands {
    std::vector<digit> u, v, w;
    side::Mpz a, b, c;
};

// The digit array of z in n digits.
std::vector<digit> fromMpz(mpz_t z, std::size_t n) {
    std::vector<digit> d(n);
    std::size_t count = 0;
    mpz_export(d.data(), &count, -1, sizeof(digit), 0, 0, z);
    return d;
}

void addGcd(const std::string& family, const std::string& label, double x, std::size_t n,
            bool common) {
    auto o = std::make_shared<GcdOperands>();
    if (common) {
        // u = f·g, v = f·h with f of half the digits.
        const std::size_t h = n / 2;
        side::Mpz f, g, k;
        auto fd = side::randomDigits(h, 7), gd = side::randomDigits(n - h, 8),
             kd = side::randomDigits(n - h, 9);
        side::toMpz(f, fd.data(), h);
        side::toMpz(g, gd.data(), n - h);
        side::toMpz(k, kd.data(), n - h);
        mpz_mul(o->a, f, g);
        mpz_mul(o->b, f, k);
        o->u = fromMpz(o->a, n);
        o->v = fromMpz(o->b, n);
    } else {
        o->u = side::randomDigits(n, 3);
        o->v = side::randomDigits(n, 4);
        side::toMpz(o->a, o->u.data(), n);
        side::toMpz(o->b, o->v.data(), n);
    }
    o->w.resize(n);
    side::add({family, label, x, [o, n] { mpGcd(o->w.data(), o->u.data(), o->v.data(), n); },
               [o] { mpz_gcd(o->c, o->a, o->b); }});
}

void addInv(const std::string& family, const std::string& label, double x, std::size_t n,
            bool prime) {
    auto o = std::make_shared<GcdOperands>();
    o->v = side::randomDigits(n, 5);
    o->v[0] |= 1;
    side::toMpz(o->b, o->v.data(), n);
    if (prime) {
        mpz_nextprime(o->b, o->b);
        o->v = fromMpz(o->b, n);
    }
    o->u = side::randomDigits(n, 6);
    o->u[n - 1] &= 0x7FFFFFFFu;  // x < m
    side::toMpz(o->a, o->u.data(), n);
    o->w.resize(n);
    side::add({family, label, x, [o, n] { mpInvMod(o->w.data(), o->u.data(), o->v.data(), n); },
               [o] { mpz_invert(o->c, o->a, o->b); }});
}

}  // namespace

SIDE_CASES(gcdCases) {
    for (bool common : {false, true}) {
        const std::string family = common ? "gcd-common" : "gcd";
        for (std::size_t bits : {256, 1024, 4096})
            addGcd(family, std::to_string(bits) + "b", static_cast<double>(bits), bits / 32,
                   common);
        for (double d : {1e3, 1e4, 1e5, 1e6})
            addGcd(family, side::decimalLabel(d), d, side::digitsOfDecimal(d), common);
    }
    for (bool prime : {false, true}) {
        const std::string family = prime ? "modinv-prime" : "modinv";
        for (std::size_t bits : {256, 512, 1024, 2048, 4096})
            addInv(family, std::to_string(bits) + "b", static_cast<double>(bits), bits / 32, prime);
        // GMP's prime search takes minutes at 10^4 digits and more, where a
        // prime modulus behaves as any other with gcd 1: random odd moduli only.
        if (!prime)
            for (double d : {1e4, 1e5})
                addInv(family, side::decimalLabel(d), d, side::digitsOfDecimal(d), false);
    }
}

// Modular powers x^e mod m, 256 to 8192 bits, the exponent as long as the
// modulus and x below it: odd moduli (Montgomery's representation), even
// ones m = 2^k·o with k = 1, 64 and half the bits, and powers of two alone.
#include <memory>

#include "side.h"

namespace {

struct PowOperands {
    std::vector<digit> x, e, m, w;
    side::Mpz a, b, c, r;
};

// m of n digits with exactly k low zero bits (k = 0: odd; k = 32n − 1: a
// power of two alone, the top bit).
std::vector<digit> modulusWithZeros(std::size_t n, std::uint64_t k, std::uint64_t seed) {
    std::vector<digit> m = side::randomDigits(n, seed);
    for (std::uint64_t i = 0; i < k; ++i) m[i / 32] &= ~(digit{1} << (i % 32));
    m[k / 32] |= digit{1} << (k % 32);
    return m;
}

void addPow(const std::string& family, unsigned bits, std::uint64_t zeros) {
    std::size_t n = bits / 32;
    auto o = std::make_shared<PowOperands>();
    o->m = modulusWithZeros(n, zeros, 3 + bits);
    o->x = side::randomDigits(n, 4 + bits);
    o->x[n - 1] &= 0x7FFFFFFFu;  // below m
    o->x[0] |= 1;                // odd: no shortcut to 0 modulo 2^k
    o->e = side::randomDigits(n, 5 + bits);
    o->w.resize(n);
    side::toMpz(o->a, o->x.data(), n);
    side::toMpz(o->b, o->e.data(), n);
    side::toMpz(o->c, o->m.data(), n);
    side::add({family, std::to_string(bits) + "b", static_cast<double>(bits),
               [o, n] { mpPowMod(o->w.data(), o->x.data(), o->e.data(), o->m.data(), n); },
               [o] { mpz_powm(o->r, o->a, o->b, o->c); }});
}

}  // namespace

SIDE_CASES(powModCases) {
    for (unsigned bits : {256u, 512u, 1024u, 2048u, 4096u, 8192u}) addPow("modexp-odd", bits, 0);
    for (unsigned bits : {256u, 2048u, 8192u}) {
        addPow("modexp-even", bits, 1);
        addPow("modexp-even-k64", bits, 64);
        addPow("modexp-even-khalf", bits, bits / 2);
        addPow("modexp-pow2", bits, bits - 1);
    }
}

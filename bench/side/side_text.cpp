// Decimal text out of a number (mpToText radix 10 against mpz_get_str) and
// into one (mpLoadDecimal against mpz_set_str), 10^2 to 10^7 decimal digits.
// Both libraries write into a buffer sized beforehand, as a display does once
// it knows the length.
#include <memory>
#include <random>
#include <string>

#include "side.h"

namespace {

struct ToTextOperands {
    std::vector<digit> u;
    side::Mpz a;
    std::string zoltText, gmpText;
};

struct FromTextOperands {
    std::string text;
    std::vector<digit> w;
    side::Mpz a;
};

// d decimal characters from a fixed seed, the first one not zero.
std::string randomDecimal(std::size_t d, std::uint64_t seed) {
    std::mt19937_64 gen(seed);
    std::string s(d, '0');
    for (auto& ch : s) ch = static_cast<char>('0' + gen() % 10);
    if (d) s[0] = static_cast<char>('1' + gen() % 9);
    return s;
}

}  // namespace

SIDE_CASES(textCases) {
    for (double d : {1e2, 1e3, 1e4, 1e5, 1e6, 1e7}) {
        std::size_t n = side::digitsOfDecimal(d);
        auto o = std::make_shared<ToTextOperands>();
        o->u = side::randomDigits(n, 5);
        side::toMpz(o->a, o->u.data(), n);
        std::uint64_t len = mpToText(o->u.data(), n, nullptr, 0, 10);
        o->zoltText.assign(len + 1, '\0');
        o->gmpText.assign(mpz_sizeinbase(o->a, 10) + 2, '\0');
        side::add({"todec", side::decimalLabel(d), d,
                   [o, n] { mpToText(o->u.data(), n, o->zoltText.data(), o->zoltText.size(), 10); },
                   [o] { mpz_get_str(o->gmpText.data(), 10, o->a); }});

        auto f = std::make_shared<FromTextOperands>();
        f->text = randomDecimal(static_cast<std::size_t>(d), 6);
        // The literal scanner's sizing: eight decimal characters fit in 27 bits.
        std::size_t m = f->text.size() / 8 + 1;
        f->w.resize(m);
        side::add({"fromdec", side::decimalLabel(d), d,
                   [f, m] { mpLoadDecimal(f->w.data(), m, f->text.c_str()); },
                   [f] { mpz_set_str(f->a, f->text.c_str(), 10); }});
    }
}

// Products and squares of balanced operands, 10^2 to 10^7 decimal digits.
#include <memory>

#include "side.h"

namespace {

struct MulOperands {
    std::vector<digit> u, v, w;
    side::Mpz a, b, c;
};

}  // namespace

SIDE_CASES(mulCases) {
    for (double d : {1e2, 1e3, 1e4, 1e5, 1e6, 1e7}) {
        std::size_t n = side::digitsOfDecimal(d);
        auto o = std::make_shared<MulOperands>();
        o->u = side::randomDigits(n, 1);
        o->v = side::randomDigits(n, 2);
        o->w.resize(2 * n);
        side::toMpz(o->a, o->u.data(), n);
        side::toMpz(o->b, o->v.data(), n);
        side::add({"mul", side::decimalLabel(d), d,
                   [o, n] { mpMul(o->w.data(), o->u.data(), o->v.data(), n); },
                   [o] { mpz_mul(o->c, o->a, o->b); }});
        side::add({"sqr", side::decimalLabel(d), d,
                   [o, n] { mpSqr(o->w.data(), o->u.data(), n); },
                   [o] { mpz_mul(o->c, o->a, o->a); }});
    }
}

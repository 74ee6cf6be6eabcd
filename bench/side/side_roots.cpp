// Square and cube roots of random operands, 10^2 to 10^7 decimal digits:
// mpFloorSqrt against mpz_sqrt, mpFloorCbrt against mpz_root(r, u, 3).
#include <memory>

#include "side.h"

namespace {

struct RootOperands {
    std::vector<digit> u, w;
    side::Mpz a, r;
};

}  // namespace

SIDE_CASES(rootCases) {
    for (double d : {1e2, 1e3, 1e4, 1e5, 1e6, 1e7}) {
        std::size_t n = side::digitsOfDecimal(d);
        auto o = std::make_shared<RootOperands>();
        o->u = side::randomDigits(n, 3);
        o->w.resize(n);
        side::toMpz(o->a, o->u.data(), n);
        side::add({"sqrt", side::decimalLabel(d), d,
                   [o, n] { mpFloorSqrt(o->w.data(), o->u.data(), n); },
                   [o] { mpz_sqrt(o->r, o->a); }});
        side::add({"cbrt", side::decimalLabel(d), d,
                   [o, n] { mpFloorCbrt(o->w.data(), o->u.data(), n); },
                   [o] { mpz_root(o->r, o->a, 3); }});
    }
}

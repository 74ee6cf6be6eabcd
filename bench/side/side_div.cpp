// Long division 2n/n: a 2n-digit dividend by an n-digit divisor, quotient and
// remainder both ("div"), and the quotient alone ("divq", the calculator's
// `/`), 10^2 to 10^7 decimal digits of divisor.
#include <memory>

#include "side.h"

namespace {

struct DivOperands {
    std::vector<digit> u, v, q, r;
    side::Mpz a, b, c, d;
};

}  // namespace

SIDE_CASES(divCases) {
    for (double d : {1e2, 1e3, 1e4, 1e5, 1e6, 1e7}) {
        std::size_t n = side::digitsOfDecimal(d);
        auto o = std::make_shared<DivOperands>();
        o->u = side::randomDigits(2 * n, 3);
        o->v = side::randomDigits(n, 4);
        o->q.resize(2 * n);
        o->r.resize(2 * n);
        side::toMpz(o->a, o->u.data(), 2 * n);
        side::toMpz(o->b, o->v.data(), n);
        side::add(
            {"div", side::decimalLabel(d), d,
             [o, n] { mpDivMod(o->q.data(), o->r.data(), o->u.data(), 2 * n, o->v.data(), n); },
             [o] { mpz_tdiv_qr(o->c, o->d, o->a, o->b); }});
        side::add({"divq", side::decimalLabel(d), d,
                   [o, n] { mpDivQuot(o->q.data(), o->u.data(), 2 * n, o->v.data(), n); },
                   [o] { mpz_tdiv_q(o->c, o->a, o->b); }});
    }
}

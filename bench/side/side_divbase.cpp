// Long division and decimal output of random operands, 10^2 to 10^6
// decimal digits: "divbase" divides 2n digits by n with mpDivMod against
// mpz_tdiv_qr (quotient and remainder both), "todec2" writes the decimal
// text of an n-digit value with mpToText against mpz_get_str.
#include <memory>

#include "side.h"

namespace {

struct DivOperands {
    std::vector<digit> u, v, q, r;
    side::Mpz a, b, mq, mr;
};

struct TextOperands {
    std::vector<digit> u;
    std::vector<char> out, gout;
    side::Mpz a;
};

}  // namespace

SIDE_CASES(divBaseCases) {
    for (double d : {1e2, 3e2, 1e3, 3e3, 1e4, 3e4, 1e5, 1e6}) {
        const std::size_t n = side::digitsOfDecimal(d);
        auto o = std::make_shared<DivOperands>();
        o->u = side::randomDigits(2 * n, 11);
        o->v = side::randomDigits(n, 12);
        o->q.resize(2 * n);
        o->r.resize(2 * n);
        side::toMpz(o->a, o->u.data(), 2 * n);
        side::toMpz(o->b, o->v.data(), n);
        side::add(
            {"divbase", side::decimalLabel(d), d,
             [o, n] { mpDivMod(o->q.data(), o->r.data(), o->u.data(), 2 * n, o->v.data(), n); },
             [o] { mpz_tdiv_qr(o->mq, o->mr, o->a, o->b); }});
    }
    for (double d : {1e2, 1e3, 1e4, 1e5, 1e6}) {
        const std::size_t n = side::digitsOfDecimal(d);
        auto o = std::make_shared<TextOperands>();
        o->u = side::randomDigits(n, 13);
        side::toMpz(o->a, o->u.data(), n);
        const std::uint64_t len = mpTextBound(o->u.data(), n, 10) + 1;
        o->out.resize(len);
        o->gout.resize(mpz_sizeinbase(o->a, 10) + 2);
        side::add({"todec2", side::decimalLabel(d), d,
                   [o, n] { mpToText(o->u.data(), n, o->out.data(), o->out.size(), 10); },
                   [o] { mpz_get_str(o->gout.data(), 10, o->a); }});
    }
}

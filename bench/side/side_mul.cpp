// Products and squares of balanced operands, 10^2 to 10^7 decimal digits,
// and unbalanced products (the longer factor 2, 3 and 10 times the shorter)
// at 10^4 and 10^5 decimal digits of the shorter factor.
#include <memory>
#include <string>

#include "side.h"

namespace {

// Registers each product twice over the same values, on digit arrays (u, v into w) and on GMP
// integers (a, b into c), with the closures sharing ownership of the operands until they are
// timed.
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
        // A product of two n-digit factors needs 2n digits: 10^2 decimal digits give n = 11 and 22
        // digits here.
        o->w.resize(2 * n);
        side::toMpz(o->a, o->u.data(), n);
        side::toMpz(o->b, o->v.data(), n);
        side::add({"mul", side::decimalLabel(d), d,
                   [o, n] { mpMul(o->w.data(), o->u.data(), o->v.data(), n); },
                   [o] { mpz_mul(o->c, o->a, o->b); }});
        // Passing a twice lets mpz_mul recognise a square, so both sides run their squaring code.
        side::add({"sqr", side::decimalLabel(d), d, [o, n] { mpSqr(o->w.data(), o->u.data(), n); },
                   [o] { mpz_mul(o->c, o->a, o->a); }});
    }
    for (int ratio : {2, 3, 10}) {
        for (double d : {1e4, 1e5}) {
            // The ratio applies to digit counts: 10^4 decimal digits give vn = 1039, so ratio 3
            // gives un = 3117 and a result of 4156 digits.
            std::size_t vn = side::digitsOfDecimal(d), un = ratio * vn;
            auto o = std::make_shared<MulOperands>();
            o->u = side::randomDigits(un, 3);
            o->v = side::randomDigits(vn, 4);
            o->w.resize(un + vn);
            side::toMpz(o->a, o->u.data(), un);
            side::toMpz(o->b, o->v.data(), vn);
            // The label and x describe the shorter factor. The "mul-1:" prefix keeps these rows
            // out of a "^mul/" filter.
            side::add(
                {"mul-1:" + std::to_string(ratio), side::decimalLabel(d), d,
                 [o, un, vn] { mpMulUnbalanced(o->w.data(), o->u.data(), un, o->v.data(), vn); },
                 [o] { mpz_mul(o->c, o->a, o->b); }});
        }
    }
}

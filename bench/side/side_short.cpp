// One-digit remainder and quotient, display of a decimal value, and a product
// of a number by itself, 10^2 to 10^7 decimal digits.
//
// The "show" rows write the value to standard output (mpShowDecimal against
// mpz_out_str), so run them with the output thrown away and the table taken
// from the TSV file:
//
//   build/bench/side/zolt_side --filter '^show/' --tsv show.tsv >/dev/null
#include <cstdio>
#include <memory>

#include "numbers/numr.h"
#include "side.h"

namespace {

// 7 as `x % 7` in a script; a divisor near 2^32 costs the same by the
// reciprocal methods and the hardware division alike.
constexpr digit kDivisor = 7;

struct ShortOperands {
    std::vector<digit> u, q;
    side::Mpz a, c;
    digit r = 0;
    unsigned long gr = 0;
};

struct NumrOperands {
    NUMR* a = nrNew();
    NUMR* w = nrNew();
    side::Mpz x, y;
    ~NumrOperands() {
        nrRelease(&a);
        nrRelease(&w);
    }
};

}  // namespace

SIDE_CASES(shortCases) {
    for (double d : {1e2, 1e3, 1e4, 1e5, 1e6, 1e7}) {
        std::size_t n = side::digitsOfDecimal(d);
        auto o = std::make_shared<ShortOperands>();
        o->u = side::randomDigits(n, 3);
        o->q.resize(n);
        side::toMpz(o->a, o->u.data(), n);
        side::add({"mod1", side::decimalLabel(d), d,
                   [o, n] {
                       o->r = mpModSmall(o->u.data(), kDivisor, n);
                       side::keep(&o->r);
                   },
                   [o] {
                       o->gr = mpz_tdiv_ui(o->a, kDivisor);
                       side::keep(&o->gr);
                   }});
        side::add({"div1", side::decimalLabel(d), d,
                   [o, n] { o->r = mpDivSmall(o->q.data(), o->u.data(), kDivisor, n); },
                   [o] { o->gr = mpz_fdiv_q_ui(o->c, o->a, kDivisor); }});
        if (d <= 1e6) {
            side::add({"show", side::decimalLabel(d), d,
                       [o, n] { mpShowDecimal(nullptr, o->u.data(), n, "\n"); },
                       [o] {
                           mpz_out_str(stdout, 10, o->a);
                           std::fputc('\n', stdout);
                       }});
        }
    }
    // a * a through the number layer, beside the "sqr" rows of side_mul.cpp.
    for (double d : {1e2, 1e3, 1e4, 1e5, 1e6}) {
        std::size_t n = side::digitsOfDecimal(d);
        auto o = std::make_shared<NumrOperands>();
        std::vector<digit> u = side::randomDigits(n, 4);
        nr_resize(o->a, n);
        for (std::size_t i = 0; i < n; ++i) o->a->dig[i] = u[i];
        o->a->ndig = n;
        side::toMpz(o->x, u.data(), n);
        side::add({"mulself", side::decimalLabel(d), d, [o] { nrMul(o->w, o->a, o->a); },
                   [o] { mpz_mul(o->y, o->x, o->x); }});
        side::add({"nrsqr", side::decimalLabel(d), d, [o] { nrSqr(o->w, o->a); },
                   [o] { mpz_mul(o->y, o->x, o->x); }});
    }
}

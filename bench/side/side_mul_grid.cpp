// The product ladder's middle sizes on a fine grid, in 32-bit digits of the
// shorter factor (the row label): balanced products and squares of 60 to
// 700 digits (Karatsuba, Toom-3, Toom-4 and the transform's start), and the
// 2:1 and 3:2 shapes there (the unbalanced Toom methods against the
// transform), and 3:1 and 10:1 shapes (pieces).
#include <memory>
#include <string>

#include "side.h"

namespace {

struct GridOperands {
    std::vector<digit> u, v, w;
    side::Mpz a, b, c;
};

void addShape(const std::string& family, std::size_t un, std::size_t vn) {
    auto o = std::make_shared<GridOperands>();
    o->u = side::randomDigits(un, 5);
    o->v = side::randomDigits(vn, 6);
    o->w.resize(un + vn);
    side::toMpz(o->a, o->u.data(), un);
    side::toMpz(o->b, o->v.data(), vn);
    side::add({family, std::to_string(vn), static_cast<double>(vn),
               [o, un, vn] { mpMulUnbalanced(o->w.data(), o->u.data(), un, o->v.data(), vn); },
               [o] { mpz_mul(o->c, o->a, o->b); }});
}

}  // namespace

SIDE_CASES(mulGridCases) {
    const std::size_t sizes[] = {60,  80,  100, 128, 161, 200, 240, 280,
                                 323, 370, 420, 480, 540, 600, 649, 700};
    for (std::size_t n : sizes) {
        auto o = std::make_shared<GridOperands>();
        o->u = side::randomDigits(n, 7);
        o->w.resize(2 * n);
        side::toMpz(o->a, o->u.data(), n);
        addShape("mulg", n, n);
        side::add({"sqrg", std::to_string(n), static_cast<double>(n),
                   [o, n] { mpSqr(o->w.data(), o->u.data(), n); },
                   [o] { mpz_mul(o->c, o->a, o->a); }});
    }
    for (std::size_t n : sizes) {
        addShape("mulg2:1", 2 * n, n);
        addShape("mulg3:2", n + n / 2, n);
    }
    // Longer factors, where the transform goes by pieces.
    for (std::size_t n : {100, 200, 280, 400, 500}) {
        addShape("mulg3:1", 3 * n, n);
        addShape("mulg10:1", 10 * n, n);
    }
}

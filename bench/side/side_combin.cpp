// Factorials and binomial coefficients: n! for n = 10^3 … 10^7 and C(n, k)
// for central and small k, zolt's nrFactorial/nrBinomial against GMP's
// mpz_fac_ui/mpz_bin_uiui.
#include <cstdint>
#include <memory>

#include "numbers/numr.h"
#include "side.h"

namespace {

// Holds one output per library, kept across samples so that a timed call doesn't also create and
// release its result object. Copying is deleted because two copies would release the same w.
struct Result {
    NUMR* w = nrNew();
    side::Mpz z;
    Result() = default;
    ~Result() { nrRelease(&w); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
};

}  // namespace

SIDE_CASES(combinCases) {
    for (std::uint32_t n : {1000u, 10000u, 100000u, 1000000u, 10000000u}) {
        // std::function needs copyable closures and Result is not copyable, so both closures share
        // it through the pointer; it lives until the last of them is destroyed.
        auto r = std::make_shared<Result>();
        side::add({"factorial", side::decimalLabel(n), static_cast<double>(n),
                   [r, n] { nrFactorial(r->w, n); }, [r, n] { mpz_fac_ui(r->z, n); }});
    }
    struct Pair {
        std::uint32_t n, k;
        const char* label;
    };
    for (Pair p : {Pair{10000, 5000, "1e4/5e3"}, Pair{100000, 50000, "1e5/5e4"},
                   Pair{1000000, 500000, "1e6/5e5"}, Pair{1000000, 10, "1e6/10"},
                   Pair{1000000, 100, "1e6/100"}, Pair{1000000, 1000, "1e6/1e3"},
                   Pair{100000000, 10000, "1e8/1e4"}}) {
        auto r = std::make_shared<Result>();
        // The axis value is n alone, so the four pairs with n = 1000000 share x = 1e6 and only the
        // label tells them apart.
        side::add({"binomial", p.label, static_cast<double>(p.n),
                   [r, p] { nrBinomial(r->w, p.n, p.k); },
                   [r, p] { mpz_bin_uiui(r->z, p.n, p.k); }});
    }
}

// Factorials and binomial coefficients as number objects: the result is
// sized from the digit routine's bound before anything is computed, so a
// result too large for memory fails at once (fatally, as every allocation
// of the library does), and is then computed in place.
#include <algorithm>
#include <cstdint>

#include "digits/fuzzhooks.h"
#include "numbers/numr.h"

namespace {

// Fuzz build: the harness's work budget, in digit operations: the product
// tree costs a few products of the result's length, the sieve about n/8.
void chargeCombin(std::uint64_t len, std::uint64_t n) {
    FUZZ_CHARGE(4 * len * std::min<std::uint64_t>(len, 512) + n / 8);
}

}  // namespace

// w = n!, 0! = 1.
void nrFactorial(NUMR* w, std::uint32_t n) {
    const std::uint64_t len = mpFactorialDigits(n);
    chargeCombin(len, n);
    nr_resize(w, len);
    mpFactorial(w->dig, n, len);
    w->ndig = mpSigDigits(w->dig, len);
}

// w = C(n, k), 0 for k > n.
void nrBinomial(NUMR* w, std::uint32_t n, std::uint32_t k) {
    const std::uint64_t len = mpBinomialDigits(n, k);
    chargeCombin(len,
                 k > n ? 0 : std::min<std::uint64_t>(n, 8 * std::uint64_t{std::min(k, n - k)}));
    nr_resize(w, len);
    mpBinomial(w->dig, n, k, len);
    w->ndig = mpSigDigits(w->dig, len);
}

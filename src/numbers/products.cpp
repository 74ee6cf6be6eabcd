// Products of ranges of factors, the core of the permutation count (and of
// the factorials and binomial coefficients above them).
#include <cstdint>

#include "numbers/numr.h"

// w = (lo+1)·(lo+2)·…·hi, 1 for hi <= lo.
// Binary splitting: the range is halved at mid = ⌊(hi+lo)/2⌋ until at most
// three factors remain, so the two products of every level have about the
// same length and the large multiplications are balanced. The lower half is
// computed first; both halves are private and released before returning.
// The recursion depth is at most 32, one level per bit of the range.
void nrRangeProduct(NUMR* w, std::uint32_t hi, std::uint32_t lo) {
    if (hi <= lo) {
        nrSetSmall(w, 1);
        return;
    }
    if (hi - lo <= 3) {
        nrSetSmall(w, hi);
        for (std::uint32_t f = hi - 1; f > lo; --f) nrMulSmall(w, w, f);
        return;
    }
    mpCheckInterrupt();
    auto mid = static_cast<std::uint32_t>((std::uint64_t{hi} + lo) / 2);
    nrOwned low, high;  // released also when an interrupt unwinds
    nrRangeProduct(low, mid, lo);
    nrRangeProduct(high, hi, mid);
    nrMul(w, low, high);
}

// w = n·(n−1)·…·(n−k+1), 1 for k = 0 and 0 for k > n. That is the range
// product from n−k+1 to n, so it shares the balanced binary splitting.
void nrPermutations(NUMR* w, std::uint32_t n, std::uint32_t k) {
    if (k > n) {
        nrSetSmall(w, 0);
        return;
    }
    nrRangeProduct(w, n, n - k);
}

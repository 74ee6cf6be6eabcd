// Numerion number objects: resizable natural numbers over digit arrays.
//
// A NUMR owns its digit array. ndig counts the digits in use and need not be
// normalised: zero may be ndig 0 or any number of zero digits, and leading zero
// digits may be counted. Every reader that cares about length skips them.
// Digits from ndig to maxdig-1 carry no meaning; nr_resize zero-fills them
// before they become part of a value. Storage is sized exactly, only grows, and
// is wiped before it is freed. Running out of memory is fatal.
//
// Operations take the result first, then the operands. Two-operand operations
// bring their operands to a common length first (the larger ndig), growing and
// zero-filling storage without changing value or ndig; so operands are passed
// as modifiable objects. Unless a routine says otherwise the result may be an
// operand.
#pragma once

#include <cstdint>

#include "digits/digits.h"

struct NUMR {
    digit* dig;            // maxdig digits, least significant first
    std::uint64_t ndig;    // digits in use, not always normalised
    std::uint64_t maxdig;  // digits allocated, never shrinks
};

// ---- Object model (numr.cpp) -----------------------------------------------

NUMR* nrNew();                  // value 0: ndig 0, maxdig 1
void nrRelease(NUMR** handle);  // wipe, free, null the handle
// Makes the first n digits valid storage. n < ndig truncates to n digits;
// otherwise the value and ndig stay, storage grows to exactly n if needed and
// digits ndig..n-1 are zeroed. Returns 0.
int nr_resize(NUMR* b, std::uint64_t n);
int nrCopy(NUMR* w, const NUMR* u);  // ndig copied as it is
void nrSetSmall(NUMR* b, digit d);
void nrLoadOctets(NUMR* b, const unsigned char* bytes, std::uint64_t len);
// Null buffer or len 0: bytes needed, at least 1. Otherwise the significant
// octet count of the value, whatever len is.
std::uint64_t nrStoreOctets(const NUMR* b, unsigned char* buf, std::uint64_t len);
std::uint64_t nrLoadHex(NUMR* b, const char* text);
std::uint64_t nrBitLen(const NUMR* b);
int nrIsZero(const NUMR* b);
int nrIsNonZero(const NUMR* b);
int nrEqual(const NUMR* a, const NUMR* b);
int nrCmp(const NUMR* a, const NUMR* b);   // 1, 0, -1
std::uint64_t nrSigDigits(const NUMR* b);  // ndig without leading zeros
// Integer conversion to a machine value: exact below 2^32. nrFitsUint says
// whether it is; for larger values nrToUint gives the low 32 bits, which the
// interpreter uses only where a machine value is wanted by nature (the exit
// status, printf's '*').
int nrFitsUint(const NUMR* x);
std::uint32_t nrToUint(const NUMR* x);

// A private number released when it goes out of scope, so that an
// interrupted computation (mpInterrupted) drops it too.
struct nrOwned {
    NUMR* p;
    nrOwned() : p(nrNew()) {}
    ~nrOwned() { nrRelease(&p); }
    nrOwned(const nrOwned&) = delete;
    nrOwned& operator=(const nrOwned&) = delete;
    operator NUMR*() const { return p; }
    NUMR* operator->() const { return p; }
};

// ---- Operations (ops.cpp) --------------------------------------------------

digit nrAddSmall(NUMR* w, NUMR* u, digit d);  // not normalised
digit nrAdd(NUMR* w, NUMR* u, NUMR* v);
digit nrSubSmall(NUMR* w, NUMR* u, digit d);  // not normalised
digit nrSub(NUMR* w, NUMR* u, NUMR* v);
int nrMulSmall(NUMR* w, NUMR* u, digit d);
int nrMul(NUMR* w, NUMR* u, NUMR* v);  // w must not be u or v
int nrMulSafe(NUMR* w, NUMR* u, NUMR* v);
int nrSqr(NUMR* w, NUMR* u);  // w must not be u
int nrSqrSafe(NUMR* w, NUMR* u);
int nrPow(NUMR* w, NUMR* u, std::uint32_t e);  // w must not be u; u^0 = 1
void nrDivSmall(NUMR* w, NUMR* u, digit d);
// q and r distinct, neither u nor v; u may be v. v = 0 gives q = r = 0.
int nrDivMod(NUMR* q, NUMR* r, NUMR* u, NUMR* v);
// q = ⌊u/v⌋ without the remainder, the same rules.
int nrDiv(NUMR* q, NUMR* u, NUMR* v);
// r = u mod v, the same rules; q receives the quotient only when v has more
// than one significant digit (a one-digit v needs none and leaves q as it was).
int nrMod(NUMR* r, NUMR* q, NUMR* u, NUMR* v);
void nrSqrt(NUMR* w, NUMR* u);
void nrCbrt(NUMR* w, NUMR* u);
void nrShl(NUMR* w, NUMR* u, std::uint64_t k);
void nrShr(NUMR* w, NUMR* u, std::uint64_t k);
void nrXor(NUMR* w, NUMR* u, NUMR* v);
void nrOr(NUMR* w, NUMR* u, NUMR* v);
void nrAnd(NUMR* w, NUMR* u, NUMR* v);
int nrSetBit(NUMR* b, std::uint64_t k, int flag);
void nrKeepLowBits(NUMR* b, std::uint64_t k);
void nrPowMod(NUMR* w, NUMR* x, NUMR* e, NUMR* m);
void nrMulMod(NUMR* w, NUMR* x, NUMR* y, NUMR* m);
int nrInvMod(NUMR* w, NUMR* x, NUMR* m);  // 0 found, 1 none (w = 0)
int nrGcd(NUMR* w, NUMR* x, NUMR* y);

// ---- Products of ranges (products.cpp) -------------------------------------

// w = (lo+1)·(lo+2)·…·hi, 1 for hi <= lo, by balanced binary splitting.
void nrRangeProduct(NUMR* w, std::uint32_t hi, std::uint32_t lo);
// w = n·(n−1)·…·(n−k+1), 1 for k = 0 and 0 for k > n.
void nrPermutations(NUMR* w, std::uint32_t n, std::uint32_t k);

// ---- Random numbers (random.cpp) -------------------------------------------

std::uint64_t nrRandomBits(NUMR* x, std::uint64_t k);  // x uniform in [0, 2^k); returns k
std::uint64_t nrRandomBelow(NUMR* x, NUMR* m);         // x uniform in [0, m); significant digits
// w = a random prime of exactly k bits (k >= 1), ndig = ⌈k/32⌉; 0 found, 1 none.
int nrRandomPrime(NUMR* w, std::uint32_t k);

// ---- Factorials and binomial coefficients (combin.cpp) ---------------------

void nrFactorial(NUMR* w, std::uint32_t n);                  // w = n!, 0! = 1
void nrBinomial(NUMR* w, std::uint32_t n, std::uint32_t k);  // w = C(n, k), 0 for k > n

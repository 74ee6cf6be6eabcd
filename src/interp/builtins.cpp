// The built-in function dispatcher: evaluates a call's arguments, checks
// their count against the function's row and computes the result with the
// number library or the operations of numext.cpp.
//
// Every argument is evaluated, first to last, into a value of its own, and
// the count is looked at only afterwards, so the arguments' effects happen
// even when the call is rejected. A rejected count yields the empty value
// through argError. Results are new temporaries, except where a function
// yields one of its arguments (max, min, iif, exit and the format wrappers).
//
// Integer arguments (counts, positions, exponents, bit counts) are exact
// machine values below 2^32; from 2^32 on they are out of range, reported,
// with the error flag set and a zero result. Where the exact answer for such
// a value is cheap it is given instead: getbit and getbyte read 0 beyond the
// number, modpowof2 keeps the whole number. Byte values and the setbit flag
// use the whole number (b mod 256, non-zero).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "digits/digits.h"
#include "hash/sha.h"
#include "interp/interp.h"

namespace {

using Args = std::vector<NUMR*>;

// ---- Argument helpers -------------------------------------------------------

// Walks the argument list (a chain of 'L' cells whose last element stands
// alone) and evaluates each element into its own handle.
void evalArgs(node* list, Args& out) {
    node* p = list;
    while (p != nullptr && p->nodetype == 'L') {
        out.push_back(evalNode(p->left));
        p = p->right;
    }
    if (p != nullptr) out.push_back(evalNode(p));
}

// The exact machine value of an integer argument; false when it is 2^32 or
// more.
bool toCount(const NUMR* x, std::uint32_t* v) {
    if (!nrFitsUint(x)) return false;
    *v = nrToUint(x);
    return true;
}

// The result of an integer argument of 2^32 or more.
NUMR* outOfRange() {
    reportError("integer argument out of range");
    errorFlag = 1;
    return nrTemp();
}

// A temporary holding a 64-bit count (bit and byte lengths of numbers of
// half a gigabyte and more do not fit one digit).
NUMR* tempCount(std::uint64_t v) {
    if (v <= UINT32_MAX) return nrTempSmall(static_cast<std::uint32_t>(v));
    NUMR* t = nrTemp();
    nr_resize(t, 2);
    t->dig[0] = static_cast<digit>(v);
    t->dig[1] = static_cast<digit>(v >> 32);
    t->ndig = 2;
    return t;
}

std::uint64_t byteLength(const NUMR* x) {
    return (nrBitLen(x) + 7) / 8;
}

// ---- Roots, powers and number theory ----------------------------------------

NUMR* fnSqrt(const Args& a) {
    NUMR* t = nrTemp();
    nrSqrt(t, a[0]);
    return t;
}

NUMR* fnCbrt(const Args& a) {
    NUMR* t = nrTemp();
    nrCbrt(t, a[0]);
    return t;
}

NUMR* fnSquare(const Args& a) {
    NUMR* t = nrTemp();
    nrSqr(t, a[0]);
    return t;
}

// gcd folds left over every argument: gcd(gcd(a1, a2), a3) …
NUMR* fnGcd(const Args& a) {
    NUMR* t = nrTemp();
    nrGcd(t, a[0], a[1]);
    for (std::size_t i = 2; i < a.size(); ++i) nrGcd(t, t, a[i]);
    return t;
}

NUMR* fnPow(const Args& a) {
    std::uint32_t n;
    if (!toCount(a[1], &n)) return outOfRange();
    NUMR* t = nrTemp();
    nrPow(t, a[0], n);
    return t;
}

// The modular operations guard their modulus as '%' guards its divisor.
NUMR* divideByZero() {
    reportError("divide by zero");
    errorFlag = 1;
    return nrTemp();
}

NUMR* fnModExp(const Args& a) {
    if (nrIsZero(a[2])) return divideByZero();
    NUMR* t = nrTemp();
    nrPowMod(t, a[0], a[1], a[2]);
    return t;
}

NUMR* fnModMul(const Args& a) {
    if (nrIsZero(a[2])) return divideByZero();
    NUMR* t = nrTemp();
    nrMulMod(t, a[0], a[1], a[2]);
    return t;
}

// 0 when there is no inverse (nrInvMod leaves 0 then).
NUMR* fnModInv(const Args& a) {
    NUMR* t = nrTemp();
    nrInvMod(t, a[0], a[1]);
    return t;
}

// The digit routine wants both operands at one length, so both argument
// objects grow to the larger ndig (values unchanged). The symbol −1 is shown
// as 2, there being no negative numbers.
NUMR* fnJacobi(const Args& a) {
    NUMR* x = a[0];
    NUMR* m = a[1];
    std::uint64_t n = x->ndig > m->ndig ? x->ndig : m->ndig;
    nr_resize(x, n);
    nr_resize(m, n);
    int j = mpJacobi(x->dig, m->dig, n);
    return nrTempSmall(j < 0 ? 2 : static_cast<std::uint32_t>(j));
}

// ---- Primes and random numbers ----------------------------------------------

NUMR* fnIsPrime(const Args& a) {
    return nrTempSmall(mpIsPrime(a[0]->dig, a[0]->ndig) != 0 ? 1 : 0);
}

// prime(n) for 1 <= n <= 10000; any other value, however large, is simply
// outside the table.
NUMR* fnPrime(const Args& a) {
    std::uint32_t n;
    if (!toCount(a[0], &n) || n < 1 || n > 10000) {
        reportError("n out of range");
        return emptyValue;
    }
    return nrTempSmall(primeTable[n - 1]);
}

// A prime of exactly n bits. There is none of 0 or 1 bits. For n >= 2 there
// always is one (Bertrand's postulate: a prime lies in [2^(n-1), 2^n)), but a
// search from a random start can run past 2^n before meeting it (about once
// in a thousand searches for n = 4); the search is then started afresh, so
// the result is always a prime of n bits.
NUMR* fnGenPrime(const Args& a) {
    std::uint32_t n;
    if (!toCount(a[0], &n)) return outOfRange();
    if (n < 2) {
        reportError("n out of range");
        return emptyValue;
    }
    NUMR* t = nrTemp();
    while (nrRandomPrime(t, n) != 0) {
    }
    return t;
}

NUMR* fnRandBits(const Args& a) {
    std::uint32_t n;
    if (!toCount(a[0], &n)) return outOfRange();
    NUMR* t = nrTemp();
    nrRandomBits(t, n);
    return t;
}

// A value in [0, M−1]; the range is empty for M = 0.
NUMR* fnRandom(const Args& a) {
    if (nrIsZero(a[0])) {
        reportError("n out of range");
        return emptyValue;
    }
    NUMR* t = nrTemp();
    nrRandomBelow(t, a[0]);
    return t;
}

// ---- Bits -------------------------------------------------------------------

NUMR* fnBitLen(const Args& a) {
    return tempCount(nrBitLen(a[0]));
}

NUMR* fnCompl(const Args& a) {
    std::uint32_t n;
    if (!toCount(a[1], &n)) return outOfRange();
    NUMR* t = nrTemp();
    nrCompl(t, a[0], n);
    return t;
}

// X mod 2^n; an n at or beyond the bit length keeps all of X.
NUMR* fnModPowOf2(const Args& a) {
    NUMR* t = nrTemp();
    nrCopy(t, a[0]);
    std::uint32_t n;
    if (toCount(a[1], &n) && n < nrBitLen(a[0])) nrKeepLowBits(t, n);
    return t;
}

NUMR* fnSetBit(const Args& a) {
    std::uint32_t n;
    if (!toCount(a[1], &n)) return outOfRange();
    NUMR* t = nrTemp();
    nrCopy(t, a[0]);
    nrSetBit(t, n, nrIsNonZero(a[2]));
    return t;
}

// Every position at or beyond the bit length reads 0, also one of 2^32 or
// more.
NUMR* fnGetBit(const Args& a) {
    const NUMR* x = a[0];
    std::uint32_t n;
    if (!toCount(a[1], &n) || n >= nrBitLen(x)) return nrTempSmall(0);
    return nrTempSmall((x->dig[n / 32] >> (n % 32)) & 1);
}

// ---- Bytes and hashes -------------------------------------------------------

NUMR* fnByteLen(const Args& a) {
    return tempCount(byteLength(a[0]));
}

// revbytes(X) reverses X's own bytes; revbytes(X, n) its n low bytes.
NUMR* fnRevBytes(const Args& a) {
    std::uint64_t n = byteLength(a[0]);
    if (a.size() > 1) {
        std::uint32_t count;
        if (!toCount(a[1], &count)) return outOfRange();
        n = count;
    }
    NUMR* t = nrTemp();
    nrRevBytes(t, a[0], n);
    return t;
}

// Any byte position beyond the number reads 0.
NUMR* fnGetByte(const Args& a) {
    std::uint32_t n;
    if (!toCount(a[1], &n)) return nrTempSmall(0);
    return nrTempSmall(nrGetByte(a[0], n));
}

NUMR* fnSetByte(const Args& a) {
    std::uint32_t n;
    if (!toCount(a[1], &n)) return outOfRange();
    NUMR* t = nrTemp();
    nrCopy(t, a[0]);
    nrSetByte(t, n, a[2]);
    return t;
}

NUMR* fnFillBytes(const Args& a) {
    std::uint32_t n;
    if (!toCount(a[0], &n)) return outOfRange();
    NUMR* t = nrTemp();
    nrFillBytes(t, n, a[1]);
    return t;
}

NUMR* shaOf(const Args& a, int kind) {
    std::uint32_t n;
    if (!toCount(a[1], &n)) return outOfRange();
    return nrShaBits(nrTemp(), a[0], n, kind);
}

NUMR* fnSha1(const Args& a) {
    return shaOf(a, shaKind1);
}

NUMR* fnSha256(const Args& a) {
    return shaOf(a, shaKind256);
}

// ---- Combinatorics ----------------------------------------------------------

NUMR* fnFactorial(const Args& a) {
    std::uint32_t n;
    if (!toCount(a[0], &n)) return outOfRange();
    NUMR* t = nrTemp();
    nrFactorial(t, n);
    return t;
}

NUMR* fnBinomial(const Args& a) {
    std::uint32_t n, k;
    if (!toCount(a[0], &n) || !toCount(a[1], &k)) return outOfRange();
    NUMR* t = nrTemp();
    nrBinomial(t, n, k);
    return t;
}

NUMR* fnPermutations(const Args& a) {
    std::uint32_t n, k;
    if (!toCount(a[0], &n) || !toCount(a[1], &k)) return outOfRange();
    NUMR* t = nrTemp();
    nrPermutations(t, n, k);
    return t;
}

// ---- Choices and control ----------------------------------------------------

// max and min yield an argument's own object. The first two are compared
// strictly, every later one with equality allowed, so among equal values the
// last one wins.
NUMR* fnMax(const Args& a) {
    if (a.size() == 1) return a[0];
    NUMR* best = nrCmp(a[0], a[1]) > 0 ? a[0] : a[1];
    for (std::size_t i = 2; i < a.size(); ++i)
        if (nrCmp(best, a[i]) <= 0) best = a[i];
    return best;
}

NUMR* fnMin(const Args& a) {
    if (a.size() == 1) return a[0];
    NUMR* best = nrCmp(a[0], a[1]) < 0 ? a[0] : a[1];
    for (std::size_t i = 2; i < a.size(); ++i)
        if (nrCmp(best, a[i]) >= 0) best = a[i];
    return best;
}

// Both branches have been evaluated; the condition is the whole number.
NUMR* fnIif(const Args& a) {
    return nrIsNonZero(a[0]) ? a[1] : a[2];
}

// The status is a machine value by nature: the low 32 bits of X.
NUMR* fnExit(const Args& a) {
    exitStatus = nrToUint(a[0]);
    stopRequest = 1;
    return a[0];
}

// ---- The table --------------------------------------------------------------

constexpr std::size_t anyCount = SIZE_MAX;

const char* const tooMany = "too many arguments";
const char* const needOne = "missing argument: fn requires 1 argument";
const char* const needTwo = "missing argument: fn requires 2 arguments";
const char* const needTwoPlus = "missing argument: fn requires 2+ arguments";
const char* const needThree = "missing argument: fn requires 3 arguments";
// The combinatorial rows say "argument2": the text users know, kept as is.
const char* const needTwoOld = "missing argument: fn requires 2 argument2";
const char* const wrongCount = "wrong number of arguments";

// One row per built-in id below 128: the accepted argument counts, the
// report for any other count, and the function.
struct builtinRow {
    std::size_t least;
    std::size_t most;
    const char* message;
    NUMR* (*run)(const Args&);
};

const builtinRow builtinRows[] = {
    {1, 1, tooMany, fnSqrt},                    // 1 sqrt
    {1, 1, tooMany, fnCbrt},                    // 2 cbrt
    {1, 1, tooMany, fnSquare},                  // 3 square
    {2, anyCount, needTwoPlus, fnGcd},          // 4 gcd
    {1, 1, tooMany, fnBitLen},                  // 5 bitlen
    {2, anyCount, needTwo, fnCompl},            // 6 compl
    {1, 1, tooMany, fnGenPrime},                // 7 genprime
    {1, 1, tooMany, fnIsPrime},                 // 8 isprime
    {1, anyCount, nullptr, fnMax},              // 9 max
    {1, anyCount, nullptr, fnMin},              // 10 min
    {3, anyCount, needThree, fnModExp},         // 11 modexp
    {2, anyCount, needTwo, fnModInv},           // 12 modinv
    {3, anyCount, needThree, fnModMul},         // 13 modmul
    {2, anyCount, needTwo, fnModPowOf2},        // 14 modpowof2
    {2, anyCount, needTwo, fnPow},              // 15 pow
    {1, 1, tooMany, fnPrime},                   // 16 prime
    {2, anyCount, needTwo, fnJacobi},           // 17 jacobi
    {1, 1, tooMany, fnRandBits},                // 18 randbits
    {1, 1, tooMany, fnRandom},                  // 19 random
    {3, anyCount, needThree, fnSetBit},         // 20 setbit
    {2, anyCount, needTwo, fnGetBit},           // 21 getbit
    {3, anyCount, needThree, fnIif},            // 22 iif
    {2, anyCount, needTwo, fnSha1},             // 23 sha1
    {2, anyCount, needTwo, fnSha256},           // 24 sha256
    {1, 2, wrongCount, fnRevBytes},             // 25 revbytes
    {1, 1, tooMany, fnByteLen},                 // 26 bytelen
    {2, anyCount, needTwo, fnGetByte},          // 27 getbyte
    {3, anyCount, needThree, fnSetByte},        // 28 setbyte
    {2, anyCount, needTwo, fnFillBytes},        // 29 fillbytes
    {1, anyCount, needOne, fnFactorial},        // 30 factorial
    {2, anyCount, needTwoOld, fnBinomial},      // 31 binomial
    {2, anyCount, needTwoOld, fnPermutations},  // 32 permutations
    {1, 1, tooMany, fnExit},                    // 33 exit
};
constexpr int builtinCount = sizeof builtinRows / sizeof builtinRows[0];
static_assert(builtinCount == 33, "one row for each id from 1 to 33");

// Ids 132-134 and 256-258 work on the first value. The grammar gives every
// call an argument; a call built without one is answered like factorial().
NUMR* firstValue(node* args, NUMR* (*show)(NUMR*)) {
    Args a;
    evalArgs(args, a);
    if (a.empty()) return argError(needOne);
    return show != nullptr ? show(a[0]) : a[0];
}

}  // namespace

NUMR* callBuiltin(node* n) {
    auto* call = static_cast<builtinnode*>(n);
    int id = call->fnid;
    switch (id) {
        // The output statements evaluate their own items, each once.
        case 128:
            return printItems(call->args, nullptr);
        case 129:
        case 131:
            return printItems(call->args, "\n");
        case 130:
            return doPrintf(call->args);
        case 135:
            return doAssert(call->args);
        case 132:
            return firstValue(call->args, putHex);
        case 133:
            return firstValue(call->args, putBin);
        case 134:
            return firstValue(call->args, putBool);
        case 256:
        case 257:
        case 258:
            return firstValue(call->args, nullptr);
        default:
            break;
    }
    if (id < 1 || id > builtinCount) {
        std::printf("internal error: bad builtin %d\n", id);
        return emptyValue;
    }
    const builtinRow& row = builtinRows[id - 1];
    Args a;
    evalArgs(call->args, a);
    if (a.empty()) return argError(needOne);
    if (a.size() < row.least || a.size() > row.most) return argError(row.message);
    return row.run(a);
}

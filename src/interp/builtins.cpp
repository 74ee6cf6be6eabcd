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

using builtinArgs = builtinArgs;

// ---- Argument helpers -------------------------------------------------------

// The handles of a call's arguments: the usual few in place (a call in a
// loop costs no allocation), any more on the heap.
struct argValues {
    static constexpr std::size_t kInline = 4;
    NUMR* inlineValues[kInline];
    std::vector<NUMR*> more;
    std::size_t count = 0;

    NUMR** data() { return count <= kInline ? inlineValues : more.data(); }
};

// Evaluates each element of the argument list, first to last, into out.
void evalArgs(node* list, argValues& out) {
    for (node* rest = list; rest != nullptr;) {
        NUMR* v = evalNode(takeListItem(&rest));
        if (out.count < argValues::kInline) {
            out.inlineValues[out.count++] = v;
            continue;
        }
        if (out.count == argValues::kInline)
            out.more.assign(out.inlineValues, out.inlineValues + argValues::kInline);
        out.more.push_back(v);
        ++out.count;
    }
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
    return evalError(messages.argumentOutOfRange);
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

NUMR* fnSqrt(const builtinArgs& a) {
    NUMR* t = nrTemp();
    nrSqrt(t, a[0]);
    return t;
}

NUMR* fnCbrt(const builtinArgs& a) {
    NUMR* t = nrTemp();
    nrCbrt(t, a[0]);
    return t;
}

NUMR* fnSquare(const builtinArgs& a) {
    NUMR* t = nrTemp();
    nrSqr(t, a[0]);
    return t;
}

// gcd folds left over every argument: gcd(gcd(a1, a2), a3) …
NUMR* fnGcd(const builtinArgs& a) {
    NUMR* t = nrTemp();
    nrGcd(t, a[0], a[1]);
    for (std::size_t i = 2; i < a.size(); ++i) nrGcd(t, t, a[i]);
    return t;
}

NUMR* fnPow(const builtinArgs& a) {
    std::uint32_t n;
    if (!toCount(a[1], &n)) return outOfRange();
    NUMR* t = nrTemp();
    nrPow(t, a[0], n);
    return t;
}

// The modular operations guard their modulus as '%' guards its divisor.
NUMR* divideByZero() {
    return evalError(messages.divideByZero);
}

NUMR* fnModExp(const builtinArgs& a) {
    if (nrIsZero(a[2])) return divideByZero();
    NUMR* t = nrTemp();
    nrPowMod(t, a[0], a[1], a[2]);
    return t;
}

NUMR* fnModMul(const builtinArgs& a) {
    if (nrIsZero(a[2])) return divideByZero();
    NUMR* t = nrTemp();
    nrMulMod(t, a[0], a[1], a[2]);
    return t;
}

// 0 when there is no inverse (nrInvMod leaves 0 then).
NUMR* fnModInv(const builtinArgs& a) {
    NUMR* t = nrTemp();
    nrInvMod(t, a[0], a[1]);
    return t;
}

// The digit routine wants both operands at one length, so both argument
// objects grow to the larger ndig (values unchanged). The symbol −1 is shown
// as 2, there being no negative numbers.
NUMR* fnJacobi(const builtinArgs& a) {
    NUMR* x = a[0];
    NUMR* m = a[1];
    std::uint64_t n = x->ndig > m->ndig ? x->ndig : m->ndig;
    nr_resize(x, n);
    nr_resize(m, n);
    int j = mpJacobi(x->dig, m->dig, n);
    return nrTempSmall(j < 0 ? 2 : static_cast<std::uint32_t>(j));
}

// ---- Primes and random numbers ----------------------------------------------

NUMR* fnIsPrime(const builtinArgs& a) {
    return nrTempSmall(mpIsPrime(a[0]->dig, a[0]->ndig) != 0 ? 1 : 0);
}

// prime(n) for 1 <= n <= 10000; any other value, however large, is simply
// outside the table.
NUMR* fnPrime(const builtinArgs& a) {
    std::uint32_t n;
    if (!toCount(a[0], &n) || n < 1 || n > 10000) {
        reportError("%s", messages.outOfRange);
        return emptyValue;
    }
    return nrTempSmall(primeTable[n - 1]);
}

// A prime of exactly n bits. There is none of 0 or 1 bits. For n >= 2 there
// always is one (Bertrand's postulate: a prime lies in [2^(n-1), 2^n)), but a
// search from a random start can run past 2^n before meeting it (about once
// in a thousand searches for n = 4); the search is then started afresh, so
// the result is always a prime of n bits.
NUMR* fnGenPrime(const builtinArgs& a) {
    std::uint32_t n;
    if (!toCount(a[0], &n)) return outOfRange();
    if (n < 2) {
        reportError("%s", messages.outOfRange);
        return emptyValue;
    }
    NUMR* t = nrTemp();
    while (nrRandomPrime(t, n) != 0) {
    }
    return t;
}

NUMR* fnRandBits(const builtinArgs& a) {
    std::uint32_t n;
    if (!toCount(a[0], &n)) return outOfRange();
    NUMR* t = nrTemp();
    nrRandomBits(t, n);
    return t;
}

// A value in [0, M−1]; the range is empty for M = 0.
NUMR* fnRandom(const builtinArgs& a) {
    if (nrIsZero(a[0])) {
        reportError("%s", messages.outOfRange);
        return emptyValue;
    }
    NUMR* t = nrTemp();
    nrRandomBelow(t, a[0]);
    return t;
}

// ---- Bits -------------------------------------------------------------------

NUMR* fnBitLen(const builtinArgs& a) {
    return tempCount(nrBitLen(a[0]));
}

NUMR* fnCompl(const builtinArgs& a) {
    std::uint32_t n;
    if (!toCount(a[1], &n)) return outOfRange();
    NUMR* t = nrTemp();
    complement(t, a[0], n);
    return t;
}

// X mod 2^n; an n at or beyond the bit length keeps all of X.
NUMR* fnModPowOf2(const builtinArgs& a) {
    NUMR* t = nrTemp();
    nrCopy(t, a[0]);
    std::uint32_t n;
    if (toCount(a[1], &n) && n < nrBitLen(a[0])) nrKeepLowBits(t, n);
    return t;
}

NUMR* fnSetBit(const builtinArgs& a) {
    std::uint32_t n;
    if (!toCount(a[1], &n)) return outOfRange();
    NUMR* t = nrTemp();
    nrCopy(t, a[0]);
    nrSetBit(t, n, nrIsNonZero(a[2]));
    return t;
}

// Every position at or beyond the bit length reads 0, also one of 2^32 or
// more.
NUMR* fnGetBit(const builtinArgs& a) {
    const NUMR* x = a[0];
    std::uint32_t n;
    if (!toCount(a[1], &n) || n >= nrBitLen(x)) return nrTempSmall(0);
    return nrTempSmall((x->dig[n / 32] >> (n % 32)) & 1);
}

// ---- Bytes and hashes -------------------------------------------------------

NUMR* fnByteLen(const builtinArgs& a) {
    return tempCount(byteLength(a[0]));
}

// revbytes(X) reverses X's own bytes; revbytes(X, n) its n low bytes.
NUMR* fnRevBytes(const builtinArgs& a) {
    std::uint64_t n = byteLength(a[0]);
    if (a.size() > 1) {
        std::uint32_t count;
        if (!toCount(a[1], &count)) return outOfRange();
        n = count;
    }
    NUMR* t = nrTemp();
    revBytes(t, a[0], n);
    return t;
}

// Any byte position beyond the number reads 0.
NUMR* fnGetByte(const builtinArgs& a) {
    std::uint32_t n;
    if (!toCount(a[1], &n)) return nrTempSmall(0);
    return nrTempSmall(getByte(a[0], n));
}

NUMR* fnSetByte(const builtinArgs& a) {
    std::uint32_t n;
    if (!toCount(a[1], &n)) return outOfRange();
    NUMR* t = nrTemp();
    nrCopy(t, a[0]);
    setByte(t, n, a[2]);
    return t;
}

NUMR* fnFillBytes(const builtinArgs& a) {
    std::uint32_t n;
    if (!toCount(a[0], &n)) return outOfRange();
    NUMR* t = nrTemp();
    fillBytes(t, n, a[1]);
    return t;
}

NUMR* shaOf(const builtinArgs& a, int kind) {
    std::uint32_t n;
    if (!toCount(a[1], &n)) return outOfRange();
    return shaBits(nrTemp(), a[0], n, kind);
}

NUMR* fnSha1(const builtinArgs& a) {
    return shaOf(a, shaKind1);
}

NUMR* fnSha256(const builtinArgs& a) {
    return shaOf(a, shaKind256);
}

// ---- Combinatorics ----------------------------------------------------------

NUMR* fnFactorial(const builtinArgs& a) {
    std::uint32_t n;
    if (!toCount(a[0], &n)) return outOfRange();
    NUMR* t = nrTemp();
    nrFactorial(t, n);
    return t;
}

NUMR* fnBinomial(const builtinArgs& a) {
    std::uint32_t n, k;
    if (!toCount(a[0], &n) || !toCount(a[1], &k)) return outOfRange();
    NUMR* t = nrTemp();
    nrBinomial(t, n, k);
    return t;
}

NUMR* fnPermutations(const builtinArgs& a) {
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
NUMR* fnMax(const builtinArgs& a) {
    if (a.size() == 1) return a[0];
    NUMR* best = nrCmp(a[0], a[1]) > 0 ? a[0] : a[1];
    for (std::size_t i = 2; i < a.size(); ++i)
        if (nrCmp(best, a[i]) <= 0) best = a[i];
    return best;
}

NUMR* fnMin(const builtinArgs& a) {
    if (a.size() == 1) return a[0];
    NUMR* best = nrCmp(a[0], a[1]) < 0 ? a[0] : a[1];
    for (std::size_t i = 2; i < a.size(); ++i)
        if (nrCmp(best, a[i]) >= 0) best = a[i];
    return best;
}

// Both branches have been evaluated; the condition is the whole number.
NUMR* fnIif(const builtinArgs& a) {
    return nrIsNonZero(a[0]) ? a[1] : a[2];
}

// The status is a machine value by nature: the low 32 bits of X.
NUMR* fnExit(const builtinArgs& a) {
    settings.exitStatus = nrToUint(a[0]);
    settings.stopRequest = 1;
    return a[0];
}

// ---- Output statements --------------------------------------------------------
// print, println, puts, printf and assert evaluate their own items, each
// once; puthex, putbin and putbool show the first value; the format wrappers
// yield it and act only through their node in a print list.

NUMR* fnPrint(node* list) {
    return printItems(list, nullptr);
}

NUMR* fnPrintln(node* list) {
    return printItems(list, "\n");
}

NUMR* fnPuthex(const builtinArgs& a) {
    return putHex(a[0]);
}

NUMR* fnPutbin(const builtinArgs& a) {
    return putBin(a[0]);
}

NUMR* fnPutbool(const builtinArgs& a) {
    return putBool(a[0]);
}

NUMR* fnFirst(const builtinArgs& a) {
    return a[0];
}

// ---- The table --------------------------------------------------------------

constexpr std::size_t anyCount = SIZE_MAX;

// The messages of the count checks.
constexpr auto tooMany = &messageTable::tooMany;
constexpr auto needOne = &messageTable::needOne;
constexpr auto needTwo = &messageTable::needTwo;
constexpr auto needTwoPlus = &messageTable::needTwoPlus;
constexpr auto needThree = &messageTable::needThree;
constexpr auto needTwoOld = &messageTable::needTwoOld;
constexpr auto wrongCount = &messageTable::wrongCount;

// In the scanner's order. A row of the values takes at least one argument
// (the grammar gives every call one; a call built without any is answered
// like factorial()), so the one-value rows need no count message.
constexpr builtinRow builtinTable[] = {
    {"sqrt", builtinSqrt, formCall, 1, 1, tooMany, fnSqrt, nullptr, itemValue},
    {"cbrt", builtinCbrt, formCall, 1, 1, tooMany, fnCbrt, nullptr, itemValue},
    {"square", builtinSquare, formCall, 1, 1, tooMany, fnSquare, nullptr, itemValue},
    {"gcd", builtinGcd, formCall, 2, anyCount, needTwoPlus, fnGcd, nullptr, itemValue},
    {"bitlen", builtinBitlen, formCall, 1, 1, tooMany, fnBitLen, nullptr, itemValue},
    {"compl", builtinCompl, formCall, 2, anyCount, needTwo, fnCompl, nullptr, itemValue},
    {"genprime", builtinGenprime, formCall, 1, 1, tooMany, fnGenPrime, nullptr, itemValue},
    {"isprime", builtinIsprime, formCall, 1, 1, tooMany, fnIsPrime, nullptr, itemValue},
    {"max", builtinMax, formCall, 1, anyCount, nullptr, fnMax, nullptr, itemValue},
    {"min", builtinMin, formCall, 1, anyCount, nullptr, fnMin, nullptr, itemValue},
    {"modexp", builtinModexp, formCall, 3, anyCount, needThree, fnModExp, nullptr, itemValue},
    {"modinv", builtinModinv, formCall, 2, anyCount, needTwo, fnModInv, nullptr, itemValue},
    {"modmul", builtinModmul, formCall, 3, anyCount, needThree, fnModMul, nullptr, itemValue},
    {"modpowof2", builtinModpowof2, formCall, 2, anyCount, needTwo, fnModPowOf2, nullptr,
     itemValue},
    {"pow", builtinPow, formCall, 2, anyCount, needTwo, fnPow, nullptr, itemValue},
    {"prime", builtinPrime, formCall, 1, 1, tooMany, fnPrime, nullptr, itemValue},
    {"jacobi", builtinJacobi, formCall, 2, anyCount, needTwo, fnJacobi, nullptr, itemValue},
    {"randbits", builtinRandbits, formCall, 1, 1, tooMany, fnRandBits, nullptr, itemValue},
    {"random", builtinRandom, formCall, 1, 1, tooMany, fnRandom, nullptr, itemValue},
    {"getbit", builtinGetbit, formCall, 2, anyCount, needTwo, fnGetBit, nullptr, itemValue},
    {"setbit", builtinSetbit, formCall, 3, anyCount, needThree, fnSetBit, nullptr, itemValue},
    {"iif", builtinIif, formCall, 3, anyCount, needThree, fnIif, nullptr, itemValue},
    {"sha1", builtinSha1, formCall, 2, anyCount, needTwo, fnSha1, nullptr, itemValue},
    {"sha256", builtinSha256, formCall, 2, anyCount, needTwo, fnSha256, nullptr, itemValue},
    {"exit", builtinExit, formCall, 1, 1, tooMany, fnExit, nullptr, itemValue},
    {"assert", builtinAssert, formCall, 0, anyCount, nullptr, nullptr, doAssert, itemValue},
    {"revbytes", builtinRevbytes, formCall, 1, 2, wrongCount, fnRevBytes, nullptr, itemValue},
    {"bytelen", builtinBytelen, formCall, 1, 1, tooMany, fnByteLen, nullptr, itemValue},
    {"getbyte", builtinGetbyte, formCall, 2, anyCount, needTwo, fnGetByte, nullptr, itemValue},
    {"setbyte", builtinSetbyte, formCall, 3, anyCount, needThree, fnSetByte, nullptr, itemValue},
    {"fillbytes", builtinFillbytes, formCall, 2, anyCount, needTwo, fnFillBytes, nullptr,
     itemValue},
    {"factorial", builtinFactorial, formCall, 1, anyCount, needOne, fnFactorial, nullptr,
     itemValue},
    {"binomial", builtinBinomial, formCall, 2, anyCount, needTwoOld, fnBinomial, nullptr,
     itemValue},
    {"permutations", builtinPermutations, formCall, 2, anyCount, needTwoOld, fnPermutations,
     nullptr, itemValue},
    {"print", builtinPrint, formCall, 0, anyCount, nullptr, nullptr, fnPrint, itemValue},
    {"println", builtinPrintln, formCall, 0, anyCount, nullptr, nullptr, fnPrintln, itemValue},
    {"printf", builtinPrintf, formCall, 0, anyCount, nullptr, nullptr, doPrintf, itemValue},
    {"puts", builtinPuts, formPrefix, 0, anyCount, nullptr, nullptr, fnPrintln, itemValue},
    {"puthex", builtinPuthex, formPrefix, 1, anyCount, nullptr, fnPuthex, nullptr, itemValue},
    {"putbin", builtinPutbin, formPrefix, 1, anyCount, nullptr, fnPutbin, nullptr, itemValue},
    {"putbool", builtinPutbool, formPrefix, 1, anyCount, nullptr, fnPutbool, nullptr, itemValue},
    {"hex", builtinHex, formPrefix, 1, anyCount, nullptr, fnFirst, nullptr, itemHex},
    {"bin", builtinBin, formPrefix, 1, anyCount, nullptr, fnFirst, nullptr, itemBits},
    {"bool", builtinBool, formPrefix, 1, anyCount, nullptr, fnFirst, nullptr, itemBool},
};
constexpr int tableSize = sizeof builtinTable / sizeof builtinTable[0];

// Rows by id: ids 1 to 33, 128 to 135 and 256 to 258 map onto one dense
// range of slots.
constexpr int idSlot(int id) {
    return id >= 1 && id <= 33      ? id - 1
           : id >= 128 && id <= 135 ? 33 + id - 128
           : id >= 256 && id <= 258 ? 41 + id - 256
                                    : -1;
}
constexpr int slotCount = 44;

constexpr auto rowsById = [] {
    struct {
        signed char row[slotCount];
    } index{};
    for (signed char& r : index.row) r = -1;
    for (int i = 0; i < tableSize; ++i)
        index.row[idSlot(builtinTable[i].id)] = static_cast<signed char>(i);
    return index;
}();

// Every id has its row, and a row without a count message accepts every
// count. (That each row has exactly one of its two functions is a unit
// test's: the address of a function of another file is no constant.)
constexpr bool tableComplete() {
    if (tableSize != slotCount) return false;
    for (signed char r : rowsById.row)
        if (r < 0) return false;
    for (const builtinRow& b : builtinTable)
        if (b.countMessage == nullptr && (b.fewest > 1 || b.most != anyCount)) return false;
    return true;
}
static_assert(tableComplete(), "one row for each built-in id, and its counts");

}  // namespace

const builtinRow* findBuiltin(std::string_view keyword) {
    for (const builtinRow& b : builtinTable)
        if (keyword == b.keyword) return &b;
    return nullptr;
}

const builtinRow* builtinOfId(int id) {
    int slot = idSlot(id);
    return slot < 0 ? nullptr : &builtinTable[rowsById.row[slot]];
}

int builtinTableSize() {
    return tableSize;
}

const builtinRow& builtinAt(int i) {
    return builtinTable[i];
}

NUMR* callBuiltin(node* n) {
    auto* call = static_cast<builtinnode*>(n);
    const builtinRow* row = builtinOfId(call->fnid);
    if (row == nullptr) {
        internalError(messages.badBuiltin, call->fnid);
        return emptyValue;
    }
    if (row->onList != nullptr) return row->onList(call->args);
    argValues values;
    evalArgs(call->args, values);
    builtinArgs a(values.data(), values.count);
    if (a.empty()) return argError(messages.needOne);
    if (a.size() < row->fewest || a.size() > row->most)
        return argError(messages.*row->countMessage);
    return row->onValues(a);
}

// Numerion digit arrays: the bottom layer of zolt's number library.
//
// A digit array is n consecutive 32-bit digits, least significant first,
// standing for the sum of a[i]·2^(32i). Lengths are passed with every call and
// may be 0; arrays carry no length of their own and are never normalised here:
// an n-digit result occupies exactly n digits (2n for products), leading zeros
// included. Arguments come in the order: outputs, inputs, digits or counts,
// lengths. Octet strings are big-endian.
//
// Every scratch array comes from mpAlloc and goes back through mpRelease,
// which wipes it. Running out of memory is fatal (mpFatal); no routine returns
// an allocation error. The library keeps no state between calls, except the
// interrupt request that lets a long routine be stopped from outside.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

using digit = std::uint32_t;
using ddigit = std::uint64_t;  // a double digit, (high, low) = high·2^32 + low

// ---- Fatal errors and wiping (fatal.cpp) -----------------------------------

// The library's fatal error: writes "Numerion Error: " and the text to
// standard error, then ends the process with status 1 through exit(), so exit
// handlers run and buffered output is flushed.
[[noreturn]] void mpFatal(const char* text);

// Overwrites len bytes with zeros in a way the optimiser cannot drop.
void mpWipe(void* p, std::size_t len);

// Byte buffers of the conversions: zero-filled; failure is the fatal
// "ALLOC_BYTES: Unable to allocate memory.". mpFreeBytes wipes before freeing.
unsigned char* mpAllocBytes(std::size_t len);
void mpFreeBytes(unsigned char* p, std::size_t len);

// Byte buffer of len bytes from mpAllocBytes, wiped and freed at scope end.
struct mpBytes {
    unsigned char* p;
    std::size_t n;
    explicit mpBytes(std::size_t len) : p(mpAllocBytes(len)), n(len) {}
    ~mpBytes() { mpFreeBytes(p, n); }
    mpBytes(const mpBytes&) = delete;
    mpBytes& operator=(const mpBytes&) = delete;
};

// ---- Interrupt requests (interrupt.cpp) ------------------------------------
// One process-wide request to stop the running computation (Ctrl-C). The
// long routines call mpCheckInterrupt at coarse points (a transform pass, a
// recursion level above a size, a division block, a window of a modular
// power, a Miller–Rabin round); while checks are armed a pending request
// makes it throw mpInterrupted, which unwinds to the statement loop. Every
// scratch array between a check and that catch is owned by an RAII object
// (mpScratch, mpBytes, nrOwned), so nothing leaks; results under construction are
// dropped with their owners. Outside an armed stretch (reading input,
// shell commands) a request only waits, for the prompt or the next
// statement to clear it, and costs the checks nothing.
//
// The request is a lock-free atomic, not a volatile sig_atomic_t: the
// signal may arrive on another thread than the one computing.

struct mpInterrupted {};

extern std::atomic<int> mpInterruptState;  // bits: requested 1, armed 2, countdown 4

// Raises the request; async-signal-safe (one lock-free atomic operation).
void mpInterruptRequest();
bool mpInterruptPending();
void mpInterruptClear();
// Arms the checks (true) or disarms them; returns the previous setting.
bool mpInterruptArm(bool on);
// For tests: the n-th check from now (n >= 1) throws, armed or not, as if a
// request had come; 0 turns the countdown off.
void mpInterruptAfter(std::uint64_t n);
// The slow path of mpCheckInterrupt: throws or counts down.
void mpInterruptPoll();

// Throws mpInterrupted when a request is pending and checks are armed. One
// relaxed load in the common case.
inline void mpCheckInterrupt() {
    if (mpInterruptState.load(std::memory_order_relaxed) > 2) [[unlikely]]
        mpInterruptPoll();
}

// ---- Allocation and simple moves (alloc.cpp) -------------------------------

digit* mpAlloc(std::uint64_t n);                         // max(n, 1) zero digits
void mpRelease(digit* a, std::uint64_t n);               // wipe n digits, free
void mpClear(digit* w, std::uint64_t n);                 // w = 0
void mpCopy(digit* w, const digit* u, std::uint64_t n);  // ascending
void mpSetSmall(digit* w, digit d, std::uint64_t n);     // w = d, n >= 1

// Scratch array of n digits, released (wiped) when it goes out of scope.
struct mpScratch {
    digit* p;
    std::uint64_t n;
    explicit mpScratch(std::uint64_t len) : p(mpAlloc(len)), n(len < 1 ? 1 : len) {}
    ~mpScratch() { mpRelease(p, n); }
    mpScratch(const mpScratch&) = delete;
    mpScratch& operator=(const mpScratch&) = delete;
    operator digit*() const { return p; }
    // Hands the array over to the caller, who releases it.
    digit* take() {
        digit* a = p;
        p = nullptr;
        return a;
    }
};

// ---- Inspection and comparison (compare.cpp) -------------------------------

int mpAllZero(const digit* u, std::uint64_t n);
std::uint64_t mpSigDigits(const digit* u, std::uint64_t n);
std::uint64_t mpBitLen(const digit* u, std::uint64_t n);
int mpLeadingZeros(digit d);  // leading zero bits of one digit, 32 for 0
// Low zero bits of u: the exponent of 2 in u; 32n for u = 0.
std::uint64_t mpTrailingZeros(const digit* u, std::uint64_t n);
int mpCmp(const digit* u, const digit* v, std::uint64_t n);  // 1, 0, -1
int mpCmpSmall(const digit* u, digit d, std::uint64_t n);    // 1, 0, -1

// ---- Addition and subtraction (addsub.cpp) ---------------------------------
// w may be u or v.

digit mpAdd(digit* w, const digit* u, const digit* v, std::uint64_t n);  // carry
digit mpSub(digit* w, const digit* u, const digit* v, std::uint64_t n);  // borrow
// w[0..wn) += t[0..tn), tn <= wn; returns the carry out of w[wn-1]. t may be w.
digit mpAddInto(digit* w, std::uint64_t wn, const digit* t, std::uint64_t tn);
// w[0..wn) -= t[0..tn), tn <= wn; returns the borrow out of w[wn-1]. t may be w.
digit mpSubFrom(digit* w, std::uint64_t wn, const digit* t, std::uint64_t tn);

// ---- Single-digit operations (small.cpp) -----------------------------------

// w = u·d mod 2^(32n); returns the high digit. w may be u.
digit mpMulSmall(digit* w, const digit* u, digit d, std::uint64_t n);
// q = ⌊u/d⌋; returns u mod d. n = 0 or d = 0: returns 0, q untouched. q may be u.
digit mpDivSmall(digit* q, const digit* u, digit d, std::uint64_t n);
// u mod d, 0 for d = 0.
digit mpModSmall(const digit* u, digit d, std::uint64_t n);

// ---- Multiplication (mul.cpp) and squaring (sqr.cpp) -----------------------

// w (2n digits) = u·v (n digits each). w must not overlap u or v.
void mpMul(digit* w, const digit* u, const digit* v, std::uint64_t n);
// w (un + vn digits) = u·v; un and vn may differ. w must not overlap u or v.
void mpMulUnbalanced(digit* w, const digit* u, std::uint64_t un, const digit* v, std::uint64_t vn);
// w (2n digits) = x². w must not overlap x.
void mpSqr(digit* w, const digit* x, std::uint64_t n);

// ---- Shifts (shift.cpp) ----------------------------------------------------
// Any s >= 0; s >= 32n gives zero. w may be u. The returned digit holds the bits
// shifted out for s < 32 (right-aligned for mpShl, left-aligned for mpShr) and
// carries no meaning for s >= 32.

digit mpShl(digit* w, const digit* u, std::uint64_t s, std::uint64_t n);
digit mpShr(digit* w, const digit* u, std::uint64_t s, std::uint64_t n);

// ---- Bitwise (bitwise.cpp) -------------------------------------------------
// w may be u or v.

void mpXor(digit* w, const digit* u, const digit* v, std::uint64_t n);
void mpOr(digit* w, const digit* u, const digit* v, std::uint64_t n);
void mpAnd(digit* w, const digit* u, const digit* v, std::uint64_t n);

// ---- Single-precision support of long division (divsupport.cpp) ------------

// (hi, lo) / v with v normalised (bit 31 set). Returns 1 when hi >= v (v is
// then taken from hi first: the quotient has a 33rd bit), else 0. q gets the
// low 32 bits of the quotient, r the remainder (r < v).
int mpDivDouble(digit* q, digit* r, digit hi, digit lo, digit v);
// u[0..n-1] -= qd·v[0..n-1]; returns top minus the final borrow (mod 2^32).
digit mpSubMulDigit(digit top, digit* u, const digit* v, digit qd, std::uint64_t n);
// 1 if qd·vd > rd·2^32 + ud, else 0.
int mpEstimateTooHigh(digit qd, digit rd, digit vd, digit ud);

// ---- Division and modular arithmetic (div.cpp, modular.cpp) ----------------

// q, r (ul digits each) = ⌊u/v⌋, u mod v. Returns 0, or -1 when v is zero
// (q and r all zero). q and r must not overlap u, v or each other. v is left
// as it was; v may be the same array as u.
int mpDivMod(digit* q, digit* r, const digit* u, std::uint64_t ul, const digit* v,
             std::uint64_t vl);
// q (ul digits) = ⌊u/v⌋, without the remainder. Returns 0, or -1 when v is
// zero (q all zero). q must not overlap u or v; v may be the same array as u.
int mpDivQuot(digit* q, const digit* u, std::uint64_t ul, const digit* v, std::uint64_t vl);
// w (vl digits) = u mod v; 0 for v = 0. w must not overlap u or v.
void mpMod(digit* w, const digit* u, std::uint64_t ul, const digit* v, std::uint64_t vl);
// w = u·v mod m, all n digits. w may be u or v.
void mpMulMod(digit* w, const digit* u, const digit* v, const digit* m, std::uint64_t n);
// w = x⁻¹ mod m and 0 when gcd(x, m) = 1, else w = 0 and 1. w may be x or m.
int mpInvMod(digit* w, const digit* x, const digit* m, std::uint64_t n);

// ---- Greatest common divisor (gcd.cpp) -------------------------------------

// w = gcd(x, y), gcd(x, 0) = x. w may be x or y.
void mpGcd(digit* w, const digit* x, const digit* y, std::uint64_t n);

// ---- Roots (roots.cpp) -----------------------------------------------------
// w = ⌊√u⌋, w = ⌊∛u⌋, all n digits. w may be u.

void mpFloorSqrt(digit* w, const digit* u, std::uint64_t n);
void mpFloorCbrt(digit* w, const digit* u, std::uint64_t n);

// ---- Jacobi symbol (jacobi.cpp) --------------------------------------------

// (a/m) for odd m: -1, 0 or 1. Both n digits.
int mpJacobi(const digit* a, const digit* m, std::uint64_t n);

// ---- Modular exponentiation (powmod.cpp) -----------------------------------

// w = x^e mod m, all n digits; e = 0 gives 1 mod m (0 when m = 1). w is
// written only after the last read of x, e and m, so it may be any of them.
// Returns 1 when e <= 1, else 0.
int mpPowMod(digit* w, const digit* x, const digit* e, const digit* m, std::uint64_t n);
// Left-to-right square-and-multiply, for short exponents. Same contract.
void mpPowModBinary(digit* w, const digit* x, const digit* e, const digit* m, std::uint64_t n);

// ---- Factorials and binomial coefficients (combin.cpp) ---------------------

// Digits enough for n! (a bound from above, a few digits over the value).
std::uint64_t mpFactorialDigits(std::uint32_t n);
// w (wn >= mpFactorialDigits(n) digits) = n!, 0! = 1.
void mpFactorial(digit* w, std::uint32_t n, std::uint64_t wn);
// Digits enough for C(n, k), as mpFactorialDigits.
std::uint64_t mpBinomialDigits(std::uint32_t n, std::uint32_t k);
// w (wn >= mpBinomialDigits(n, k) digits) = C(n, k); 0 for k > n.
void mpBinomial(digit* w, std::uint32_t n, std::uint32_t k, std::uint64_t wn);

// ---- Text and octet conversions (text.cpp, octets.cpp, show.cpp) -----------

// Writes "0x" and the lower-case hexadecimal value, then the suffix.
void mpShowHex(const digit* d, std::uint64_t n, const char* suffix);
// Writes the prefix, the decimal value, then the suffix (either may be null).
void mpShowDecimal(const char* prefix, const digit* d, std::uint64_t n, const char* suffix);
// Writes "0b" and the binary value, then the suffix. d may be null.
void mpShowBits(const digit* d, std::uint64_t n, const char* suffix);

// Text of the value in radix 10 or 16; returns the full length (terminator not
// counted) and writes at most size-1 characters, the most significant ones,
// plus a terminator. out may be null or size 0 to learn the length. Any other
// radix returns 0 and writes nothing.
std::uint64_t mpToText(const digit* d, std::uint64_t n, char* out, std::uint64_t size,
                       std::uint32_t radix);
// At least mpToText's length, from the bit length alone (no conversion):
// exact for radix 16, at most one more for radix 10; 0 for any other radix.
// A buffer of this plus one bytes takes the whole text in one conversion.
std::uint64_t mpTextBound(const digit* d, std::uint64_t n, std::uint32_t radix);
// d (n digits) = the decimal (hexadecimal) digits of text, every other
// character skipped; cut to the low 32n bits. Returns the number of digits
// filled, which may count high zero digits.
std::uint64_t mpLoadDecimal(digit* d, std::uint64_t n, const char* text);
std::uint64_t mpLoadHex(digit* d, std::uint64_t n, const char* text);
// d (n digits) = the big-endian octets; returns min(n, ⌈len/4⌉), 0 for len <= 0.
std::uint64_t mpLoadOctets(digit* d, std::uint64_t n, const unsigned char* octets,
                           std::int64_t len);
// Writes the low len octets of the value big-endian into out, zero-padded on
// the left; returns the number of significant octets of the value, whatever
// len is. d may be null.
std::uint64_t mpStoreOctets(const digit* d, std::uint64_t n, unsigned char* out, std::int64_t len);

// ---- Primality (prime.cpp, primetables.cpp) --------------------------------

extern const digit smallPrimes[167];   // the odd primes below 1000
extern const digit primeTable[10000];  // the first 10000 primes, 2 .. 104729
// 1 if w is prime: trial division by smallPrimes, then mpProbablePrime.
int mpIsPrime(const digit* w, std::uint64_t n);
// 1 if w passes 64 Miller–Rabin rounds with random bases.
int mpProbablePrime(const digit* w, std::uint64_t n);
// Uniform value in [2, bound] from the standard library generator; 2 for bound <= 2.
digit randomBase(digit bound);

// ---- The main random generator (random.cpp, platform.cpp) -----------------
// ANSI X9.31 A.2.4 over XTEA; process-wide state, seeded on first use.

void randomSeed(std::uint32_t seed);
std::uint32_t randomWord();
// Fills len bytes; returns len as an unsigned 32-bit count.
std::uint32_t randomBytes(unsigned char* buf, std::uint64_t len);
// XTEA encryption of the block (v[0], v[1]) in place: 32 cycles, the
// generator's block cipher.
void xteaEncrypt(std::uint32_t v[2], const std::uint32_t key[4]);

// Platform services of the generator: 100-nanosecond intervals since
// 1601-01-01 UTC, milliseconds since program start, the process id.
std::uint64_t platformTimeBlock();
std::uint32_t platformMillisSinceStart();
std::uint32_t platformProcessId();
// For tests: a non-zero dt stands in for the clock's time block until it is
// pinned back to 0, so the generator's output follows from its seed alone.
void platformPinTimeBlock(std::uint64_t dt);

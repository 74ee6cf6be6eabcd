// The timing loop behind the thresholds of src/digits: for each threshold of
// each family's tuning (tuning.h), the methods on either side of it timed on
// the same operands over a range of sizes, and the crossover they show. It
// reports; a default in the source is changed by hand, with the figures in
// its note.
//
//   zolt_calibrate [--filter TEXT] [--rounds N] [--sample MS] [--list]
//   make calibrate CALIBRATE_ARGS='--filter mul.'
//
// A threshold T switches between a lower method (below T) and an upper one
// (at and above T). At each size x both sides run from the measured defaults
// with the family's later switches off, differing in T alone:
// - recursive methods (products, divisions, conversions, one-digit division,
//   factorials): operands of size x, T = x against T = x + 1, so the upper
//   method runs at the top level only and hands its pieces to the lower one;
// - iterative reductions (gcd, inverse): operands of 2x digits, T = x
//   against T off, so the two sides differ on the lengths from x to 2x;
// - leafLimbs, a parameter rather than a switch: candidate values against
//   the default on one fixed workload.
// One warm-up call, then a repetition count whose sample lasts about MS
// milliseconds of thread CPU time; then N rounds, each timing both sides (in
// alternating order); each row shows the median time per call of either side
// and the median of the per-round ratios upper/lower. The crossover is the
// smallest size from which the upper method wins at every larger size tried.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "digits/digits.h"
#include "digits/parallel.h"
#include "digits/tuning.h"

namespace {

using Digits = std::vector<digit>;
using Work = std::function<void()>;

// Stored in a tuning field to keep a method from being chosen at all. It also serves as a
// candidate value in the parallel.forkDigits row, where it means a tree that never forks. It needs
// a 64-bit field: cast to 32 bits, as the combin rows cast their values, it would become 0.
constexpr std::uint64_t kOff = std::uint64_t{1} << 40;  // no operand reaches it

// One row of the table that thresholds() builds and run() measures. run() asks work for one call
// per size and then flips side between timings of that same call, so both methods see identical
// operands and the tuning has to take effect when the call runs, not when it is built. The rows
// are filled by position, so the order of the fields matters.
struct Threshold {
    const char* name;        // family.field, as in tuning.h
    const char* lower;       // the method below the threshold
    const char* upper;       // the method at and above it
    const char* unit;        // what the size counts
    // Only printed. The sides read the defaults for themselves, so this value has no effect on
    // what is timed.
    std::uint64_t fallback;  // the default, shown beside the crossover
    // When set, run() prints the size with the smallest ratio instead of searching for a
    // crossover, and the lower side stays at the plain default whatever x is.
    bool sweep;              // candidate values of a parameter, not a switch
    // For a switch these must ascend and not be empty: run() walks back from the last one and
    // names the neighbours as the bounds of the crossover. For a sweep they are the candidate
    // values themselves.
    std::vector<std::uint64_t> sizes;
    // The operands of size x and the call that times them.
    std::function<Work(std::uint64_t x)> work;
    // Sets the family's tuning for one side at size x.
    std::function<void(std::uint64_t x, bool upper)> side;
    // Timed by the wall clock, not the thread's processor time: for work
    // that runs on several threads.
    bool wall = false;
};

// Operands with exactly n significant digits, least significant first. Setting the top bit of the
// last digit rules out a leading zero, which would make the operand shorter than the size being
// measured. The fixed seeds repeat the same operands from run to run, so figures stay comparable.
// For n = 0 one digit is returned, which keeps v[v.size() - 1] valid.
Digits randomDigits(std::uint64_t n, std::uint64_t seed) {
    std::mt19937_64 gen(seed);
    Digits v(n ? n : 1);
    for (digit& d : v) d = static_cast<digit>(gen());
    v[v.size() - 1] |= 0x80000000u;
    return v;
}

// Each side function sets the tuning of its own family and leaves the others alone. run()
// therefore calls this after every size; without it a switch left off in one family, say
// multiplication, would distort the next rows that use products inside. A new tuning family has to
// be added here too.
void resetAll() {
    setTextTuning(defaultTextTuning());
    setPowModTuning(defaultPowModTuning());
    setGcdTuning(defaultGcdTuning());
    setDivTuning(defaultDivTuning());
    setMulTuning(defaultMulTuning());
    setCombinTuning(defaultCombinTuning());
    setShortDivTuning(defaultShortDivTuning());
    setParallelTuning(defaultParallelTuning());
    setRootTuning(defaultRootTuning());
}

// Processor time of the calling thread alone, so time lost to other processes is left out. Work
// handed to other threads is left out as well, which is why such rows set wall.
double threadSeconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// The monotonic clock is not set back or forward when the system's date is changed, so differences
// between two readings stay meaningful.
double wallSeconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// Average seconds per call over k calls in a row. The two clock readings are spread over all k
// calls, so their own cost matters little for short work. k must be at least 1, as it is the
// divisor; run() sees to that.
double timeCalls(const Work& w, std::uint64_t k, bool wall = false) {
    double (*clock)() = wall ? wallSeconds : threadSeconds;
    const double t0 = clock();
    for (std::uint64_t i = 0; i < k; ++i) w();
    return (clock() - t0) / static_cast<double>(k);
}

// Takes its argument by value, so sorting leaves the caller's samples in order. The input must not
// be empty, because h - 1 would wrap; main() keeps the rounds at 1 or more. For example {3, 1, 2}
// gives 2, and {1, 2, 3, 4} gives h = 2 and (2 + 3) / 2 = 2.5.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t h = v.size() / 2;
    return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
}

std::string timeText(double s) {
    char buf[32];
    // The unit follows the magnitude: 2.5e-5 s is not below 1e-6 but is below 1e-3, so it prints
    // as "25.00 us". Milliseconds are the largest unit, so 1.5 s prints as "1500.00 ms".
    if (s < 1e-6)
        std::snprintf(buf, sizeof buf, "%.1f ns", s * 1e9);
    else if (s < 1e-3)
        std::snprintf(buf, sizeof buf, "%.2f us", s * 1e6);
    else
        std::snprintf(buf, sizeof buf, "%.2f ms", s * 1e3);
    return buf;
}

// ---- The thresholds, family by family -------------------------------------

Work product(std::uint64_t n, bool square) {
    // The buffers are made once, outside the timed call, so no allocation of theirs is measured.
    // They sit behind shared pointers because the returned lambda captures by value: it keeps them
    // alive after this function returns, and copying the std::function copies pointers instead of
    // digits. The other work builders follow the same pattern.
    auto u = std::make_shared<Digits>(randomDigits(n, 1));
    auto v = std::make_shared<Digits>(randomDigits(n, 2));
    auto w = std::make_shared<Digits>(2 * n);
    if (square) return [=] { mpSqr(w->data(), u->data(), n); };
    return [=] { mpMul(w->data(), u->data(), v->data(), n); };
}

// u of x·num/den digits times v of x: the shapes of the unbalanced Toom
// methods.
Work unbalancedProduct(std::uint64_t x, std::uint64_t num, std::uint64_t den) {
    // The division truncates, so the shape is only as exact as x allows: 4:3 with x = 100 gives un
    // = 133 and a product of 233 digits. The longer factor is passed first and x is the length of
    // the shorter.
    const std::uint64_t un = x * num / den;
    auto u = std::make_shared<Digits>(randomDigits(un, 1));
    auto v = std::make_shared<Digits>(randomDigits(x, 2));
    auto w = std::make_shared<Digits>(un + x);
    return [=] { mpMulUnbalanced(w->data(), u->data(), un, v->data(), x); };
}

// mulTuning with the field at f for one side and the later methods off.
void mulSide(std::uint64_t mulTuning::*f, std::vector<std::uint64_t mulTuning::*> later,
             std::uint64_t x, bool upper) {
    // Starting from the defaults, not from the current tuning, means nothing of the previous side
    // survives. With x = 64 the upper side gets T = 64, which a 64-digit operand meets, and the
    // lower side T = 65, which it misses. Pieces of 32 digits are below both, so the two sides
    // differ at the top level only.
    mulTuning t = defaultMulTuning();
    for (auto g : later) t.*g = kOff;
    t.*f = upper ? x : x + 1;
    setMulTuning(t);
}

// Both operands have their top bit set, so the quotient of 2n digits by n digits has n or n + 1
// digits. The result buffers of 2n digits leave ample room for it and for the remainder, which is
// smaller than v.
Work division(std::uint64_t n) {
    auto u = std::make_shared<Digits>(randomDigits(2 * n, 3));
    auto v = std::make_shared<Digits>(randomDigits(n, 4));
    auto q = std::make_shared<Digits>(2 * n), r = std::make_shared<Digits>(2 * n);
    return [=] { mpDivMod(q->data(), r->data(), u->data(), 2 * n, v->data(), n); };
}

// The quotient alone of the same operands (mpDivQuot, the calculator's `/`).
Work quotient(std::uint64_t n) {
    auto u = std::make_shared<Digits>(randomDigits(2 * n, 3));
    auto v = std::make_shared<Digits>(randomDigits(n, 4));
    auto q = std::make_shared<Digits>(2 * n);
    return [=] { mpDivQuot(q->data(), u->data(), 2 * n, v->data(), n); };
}

// Here n is the full operand length, while the rows count x: they pass 2x or 6x. In the 6x case
// the coefficients grow as the remainders shrink, so when the remainders are down to 2x digits the
// coefficients have about 6x - 2x = 4x, twice as many. Making m odd excludes a common factor of 2;
// other common factors remain possible.
Work gcdWork(std::uint64_t n, bool inverse) {
    auto x = std::make_shared<Digits>(randomDigits(n, 5));
    auto m = std::make_shared<Digits>(randomDigits(n, 6));
    (*m)[0] |= 1;
    auto w = std::make_shared<Digits>(n);
    if (inverse) return [=] { mpInvMod(w->data(), x->data(), m->data(), n); };
    return [=] { mpGcd(w->data(), x->data(), m->data(), n); };
}

// x^e mod m, m of k digits (odd, or 2^(32k−1)), e of eBits bits.
Work powWork(std::uint64_t k, bool even, std::uint64_t eBits) {
    auto m = std::make_shared<Digits>(randomDigits(k, 7));
    // A power of two as modulus: all digits zero but the top bit of the last one, so it still has
    // exactly k digits. For k = 16 that is 2^511.
    if (even) {
        std::fill(m->begin(), m->end(), 0);
        (*m)[k - 1] = 0x80000000u;
    } else {
        (*m)[0] |= 1;
    }
    // Clearing the top bit makes x smaller than m, whose top bit is set in both cases, so the base
    // is already reduced. Setting the lowest bit keeps x odd: modulo a power of two the powers of
    // an even base would soon turn to zero and the timing would say nothing about full-length
    // products.
    auto x = std::make_shared<Digits>(randomDigits(k, 8));
    (*x)[k - 1] &= 0x7FFFFFFFu;
    (*x)[0] |= 1;
    // The exponent buffer has k digits like the other operands, with the random bits in its low
    // digits and zeros above. 128 bits fill 4 digits and 256 bits fill 8, fewer than the smallest
    // k in the rows that use them. The minimum keeps the copy inside e if a shorter k is ever
    // tried.
    auto e = std::make_shared<Digits>(k);
    const Digits bits = randomDigits((eBits + 31) / 32, 9);
    std::copy(bits.begin(), bits.begin() + std::min<std::uint64_t>(bits.size(), k), e->begin());
    auto w = std::make_shared<Digits>(k);
    return [=] { mpPowMod(w->data(), x->data(), e->data(), m->data(), k); };
}

// Builds the whole table without timing anything. The operands are created later, when run() calls
// a row's work, so listing the names costs no large buffers. The helper lambdas below are captured
// by value because the rows outlive this function.
std::vector<Threshold> thresholds() {
    std::vector<Threshold> all;
    using M = mulTuning;
    const std::vector<std::uint64_t> karatsubaSizes = {16, 24,  32,  48,  64, 80,
                                                       96, 128, 160, 192, 256};
    all.push_back({"mul.karatsubaDigits", "schoolbook", "Karatsuba", "digits",
                   defaultMulTuning().karatsubaDigits, false, karatsubaSizes,
                   [](std::uint64_t x) { return product(x, false); },
                   [](std::uint64_t x, bool up) {
                       // Toom-3 and the transform are off on both sides, so neither can take over
                       // the larger sizes whatever its default is.
                       mulSide(&M::karatsubaDigits, {&M::toomDigits, &M::nttDigits}, x, up);
                   }});
    // Karatsuba keeps its default threshold: it is the lower method here and also serves the
    // pieces. At x = 600 Toom-3 splits into pieces of about 200 digits, which are below T on
    // either side.
    all.push_back(
        {"mul.toomDigits",
         "Karatsuba",
         "Toom-3",
         "digits",
         defaultMulTuning().toomDigits,
         false,
         {200, 300, 400, 500, 600, 800, 1000, 1300},
         [](std::uint64_t x) { return product(x, false); },
         [](std::uint64_t x, bool up) { mulSide(&M::toomDigits, {&M::nttDigits}, x, up); }});
    // The transform's cost steps with its length: sizes on both sides of 2^9,
    // 2^10, 2^11, 3·2^11 and 2^12 limbs.
    const std::vector<std::uint64_t> nttSizes = {300,  350,  400,  460,  500,  514,  540,  570,
                                                 600,  800,  1030, 1300, 1600, 1900, 2100, 2800,
                                                 3100, 4000, 4500, 6000, 8000, 10000};
    // The transform can also be chosen by the total length of the product, so that second switch
    // is turned off; otherwise the lower side could still end up in the transform.
    all.push_back(
        {"mul.nttDigits", "Toom-4", "transform", "digits", defaultMulTuning().nttDigits, false,
         nttSizes, [](std::uint64_t x) { return product(x, false); },
         [](std::uint64_t x, bool up) { mulSide(&M::nttDigits, {&M::nttProductDigits}, x, up); }});
    // The transform by the product's length: 2:1 shapes, x digits of both
    // factors together, the shorter factor's threshold met on both sides.
    all.push_back({"mul.nttProductDigits",
                   "the Toom ladder",
                   "transform",
                   "digits (2:1, total)",
                   defaultMulTuning().nttProductDigits,
                   false,
                   {600, 720, 840, 960, 1110, 1260, 1440, 1620, 1800},
                   [](std::uint64_t x) { return unbalancedProduct(x / 3, 2, 1); },
                   [](std::uint64_t x, bool up) {
                       // mulSide() starts again from the defaults and installs the result, so it
                       // has to come first. The second field is then added to the tuning read
                       // back; in the other order it would be lost.
                       mulSide(&M::nttProductDigits, {}, x, up);
                       mulTuning t = currentMulTuning();
                       // All sizes in this row are multiples of 3, so x / 3 loses nothing and the
                       // factors add up to exactly x. At x = 600 they have 400 and 200 digits, and
                       // nttDigits becomes 400.
                       t.nttDigits = 2 * (x / 3);
                       setMulTuning(t);
                   }});
    // Squares have thresholds of their own, separate from those of general products, so each step
    // of the ladder is measured again with mpSqr on the same size list.
    all.push_back(
        {"mul.sqrKaratsubaDigits", "schoolbook square", "Karatsuba square", "digits",
         defaultMulTuning().sqrKaratsubaDigits, false, karatsubaSizes,
         [](std::uint64_t x) { return product(x, true); },
         [](std::uint64_t x, bool up) {
             mulSide(&M::sqrKaratsubaDigits, {&M::sqrToomDigits, &M::sqrNttDigits}, x, up);
         }});
    all.push_back(
        {"mul.sqrToomDigits",
         "Karatsuba square",
         "Toom-3 square",
         "digits",
         defaultMulTuning().sqrToomDigits,
         false,
         {300, 500, 700, 900, 1100, 1300, 1600},
         [](std::uint64_t x) { return product(x, true); },
         [](std::uint64_t x, bool up) { mulSide(&M::sqrToomDigits, {&M::sqrNttDigits}, x, up); }});
    // The list of later switches is empty: no field has to be turned off above this one for
    // squares.
    all.push_back({"mul.sqrNttDigits", "Karatsuba or Toom-3 square", "transform square", "digits",
                   defaultMulTuning().sqrNttDigits, false, nttSizes,
                   [](std::uint64_t x) { return product(x, true); },
                   [](std::uint64_t x, bool up) { mulSide(&M::sqrNttDigits, {}, x, up); }});

    // The Toom ladder above Toom-3: each method at the top level against the
    // one below it (Toom-3, Karatsuba or the pieces), the transform off.
    const std::vector<std::uint64_t> toom4Sizes = {300, 500, 700, 900, 1300, 2000, 3000, 5000};
    all.push_back({"mul.toom4Digits", "Toom-3", "Toom-4", "digits", defaultMulTuning().toom4Digits,
                   false, toom4Sizes, [](std::uint64_t x) { return product(x, false); },
                   [](std::uint64_t x, bool up) {
                       // Toom-6 must be off as well as the transform, since the sizes go up to
                       // 5000 digits and either could otherwise replace the method under test.
                       mulSide(&M::toom4Digits, {&M::toom6Digits, &M::nttDigits}, x, up);
                   }});
    all.push_back({"mul.sqrToom4Digits", "Karatsuba or Toom-3 square", "Toom-4 square", "digits",
                   defaultMulTuning().sqrToom4Digits, false, toom4Sizes,
                   [](std::uint64_t x) { return product(x, true); },
                   [](std::uint64_t x, bool up) {
                       mulSide(&M::sqrToom4Digits, {&M::sqrToom6Digits, &M::sqrNttDigits}, x, up);
                   }});
    const std::vector<std::uint64_t> toom6Sizes = {700, 1000, 1300, 1600, 2000, 2500, 3000, 4000};
    all.push_back(
        {"mul.toom6Digits", "Toom-4", "Toom-6", "digits", defaultMulTuning().toom6Digits, false,
         toom6Sizes, [](std::uint64_t x) { return product(x, false); },
         [](std::uint64_t x, bool up) { mulSide(&M::toom6Digits, {&M::nttDigits}, x, up); }});
    all.push_back(
        {"mul.sqrToom6Digits", "Toom-4 square", "Toom-6 square", "digits",
         defaultMulTuning().sqrToom6Digits, false, toom6Sizes,
         [](std::uint64_t x) { return product(x, true); },
         [](std::uint64_t x, bool up) { mulSide(&M::sqrToom6Digits, {&M::sqrNttDigits}, x, up); }});
    // x is the shorter factor. The sizes are even, so the 3:2 shapes come out exact (150 gives
    // 225), while some 4:3 shapes are rounded down.
    const std::vector<std::uint64_t> unbalancedSizes = {100, 150, 200, 250, 300, 400, 600, 1000};
    all.push_back(
        {"mul.toom32Digits", "Karatsuba or the pieces", "Toom-3/2", "digits (3:2)",
         defaultMulTuning().toom32Digits, false, unbalancedSizes,
         [](std::uint64_t x) { return unbalancedProduct(x, 3, 2); },
         [](std::uint64_t x, bool up) { mulSide(&M::toom32Digits, {&M::nttDigits}, x, up); }});
    all.push_back(
        {"mul.toom43Digits", "Toom-3 or Karatsuba", "Toom-4/3", "digits (4:3)",
         defaultMulTuning().toom43Digits, false, unbalancedSizes,
         [](std::uint64_t x) { return unbalancedProduct(x, 4, 3); },
         [](std::uint64_t x, bool up) { mulSide(&M::toom43Digits, {&M::nttDigits}, x, up); }});

    all.push_back({"div.recursiveDigits",
                   "Algorithm D",
                   "Burnikel-Ziegler",
                   "divisor digits (2n/n)",
                   defaultDivTuning().recursiveDigits,
                   false,
                   {32, 64, 96, 128, 160, 192, 224, 256, 320, 384},
                   division,
                   [](std::uint64_t x, bool up) {
                       // The braces fill divTuning by position: recursiveDigits first, then
                       // newtonDigits, here off. Reordering those fields would silently swap the
                       // two thresholds.
                       setDivTuning(divTuning{up ? x : x + 1, kOff});
                   }});
    all.push_back({"div.newtonDigits",
                   "Burnikel-Ziegler",
                   "Newton reciprocal",
                   "divisor digits (2n/n)",
                   defaultDivTuning().newtonDigits,
                   false,
                   {2000, 3000, 4000, 5000, 6500, 8000, 10000, 16000},
                   division,
                   [](std::uint64_t x, bool up) {
                       // The recursive threshold stays at its default, so that the lower side runs
                       // the recursive division as it is normally tuned.
                       setDivTuning(divTuning{defaultDivTuning().recursiveDigits, up ? x : x + 1});
                   }});

    all.push_back({"div.approxDigits",
                   "cut schoolbook",
                   "exact top half, cut bottom half",
                   "divisor digits (2n/n, quotient only)",
                   defaultDivTuning().approxDigits,
                   false,
                   {256, 384, 448, 512, 576, 640, 704, 768, 1024, 2048},
                   quotient,
                   [](std::uint64_t x, bool up) {
                       divTuning t = defaultDivTuning();
                       // Newton division is off so that the larger sizes cannot leave the two
                       // methods being compared.
                       t.newtonDigits = kOff;
                       // The quotient of x + 1 digits, x + 2 with its guard digit.
                       t.approxDigits = up ? x : x + 3;
                       // The length compared is x + 2, hence the wider gap between the sides: at x
                       // = 256 it is 258, which reaches T = 256 but not T = 259. With the usual x
                       // + 1 both sides would take the upper method.
                       setDivTuning(t);
                   }});

    all.push_back({"div.cutDigits",
                   "exact Algorithm D",
                   "cut Algorithm D",
                   "divisor digits (2n/n, quotient only)",
                   defaultDivTuning().cutDigits,
                   false,
                   {4, 6, 8, 10, 12, 14, 16, 20, 24, 32},
                   quotient,
                   [](std::uint64_t x, bool up) {
                       // As the switch looks at the quotient's length, both values are shifted by
                       // one against the other rows. At x = 4 the quotient has 5 digits: T = 5
                       // selects the cut method and T = 6 does not.
                       divTuning t = defaultDivTuning();
                       // The quotient of x + 1 digits.
                       t.cutDigits = up ? x + 1 : x + 2;
                       setDivTuning(t);
                   }});

    all.push_back({"text.toDecimalDigits",
                   "chunks of 10^19",
                   "divide and conquer",
                   "significant digits",
                   defaultTextTuning().toDecimalDigits,
                   false,
                   {64, 96, 128, 192, 256, 384, 512, 1024},
                   [](std::uint64_t n) -> Work {
                       auto d = std::make_shared<Digits>(randomDigits(n, 10));
                       // A 32-bit digit is worth fewer than 10 decimal digits, so 10 characters
                       // each are enough, with 2 to spare. At n = 64 the buffer has 642 characters
                       // for a number of 617 decimal digits.
                       auto out = std::make_shared<std::vector<char>>(10 * n + 2);
                       return [=] { mpToText(d->data(), n, out->data(), out->size(), 10); };
                   },
                   [](std::uint64_t x, bool up) {
                       textTuning t = defaultTextTuning();
                       t.toDecimalDigits = up ? x : x + 1;
                       setTextTuning(t);
                   }});
    all.push_back({"text.scaledDigits",
                   "division tree",
                   "scaled remainder tree",
                   "significant digits",
                   defaultTextTuning().scaledDigits,
                   false,
                   {8000, 12000, 16000, 20000, 25000, 32000, 48000, 64000},
                   [](std::uint64_t n) -> Work {
                       auto d = std::make_shared<Digits>(randomDigits(n, 12));
                       auto out = std::make_shared<std::vector<char>>(10 * n + 2);
                       return [=] { mpToText(d->data(), n, out->data(), out->size(), 10); };
                   },
                   [](std::uint64_t x, bool up) {
                       // toDecimalDigits stays at its default, so both sides use divide and
                       // conquer at these lengths and differ only in the kind of tree.
                       textTuning t = defaultTextTuning();
                       t.scaledDigits = up ? x : x + 1;
                       setTextTuning(t);
                   }});
    all.push_back({"text.loadDecimalChars",
                   "Horner passes",
                   "divide and conquer",
                   "decimal characters",
                   defaultTextTuning().loadDecimalChars,
                   false,
                   {1000, 2000, 4000, 8000, 16000, 32000},
                   [](std::uint64_t c) -> Work {
                       // The first character is then forced to a nonzero one, so the text has
                       // exactly c significant decimal digits and none of the length is wasted on
                       // leading zeros.
                       std::mt19937_64 gen(11);
                       auto text = std::make_shared<std::string>(c, '0');
                       for (char& ch : *text) ch = static_cast<char>('0' + gen() % 10);
                       (*text)[0] = '7';
                       // A digit holds more than nine decimal places, since 10^9 is less than
                       // 2^32, so c / 9 rounded up is enough and one digit is spare. For c = 1000
                       // this gives 113 digits where 104 are needed.
                       const std::uint64_t n = c / 9 + 2;
                       auto d = std::make_shared<Digits>(n);
                       return [=] { mpLoadDecimal(d->data(), n, text->c_str()); };
                   },
                   [](std::uint64_t x, bool up) {
                       textTuning t = defaultTextTuning();
                       t.loadDecimalChars = up ? x : x + 1;
                       setTextTuning(t);
                   }});

    // The exponent's length is held at 128 bits for every size, so the ratio shows the cost of the
    // modular products as the modulus grows, not that of a longer exponent.
    all.push_back({"powmod.fastProductDigits",
                   "fused Montgomery kernel",
                   "mpMul/mpSqr and REDC",
                   "modulus digits (odd, 128-bit exponent)",
                   defaultPowModTuning().fastProductDigits,
                   false,
                   {128, 256, 384, 512, 768, 1024},
                   [](std::uint64_t k) { return powWork(k, false, 128); },
                   [](std::uint64_t x, bool up) {
                       powModTuning t = defaultPowModTuning();
                       t.fastProductDigits = up ? x : x + 1;
                       setPowModTuning(t);
                   }});
    // Passing true selects the power-of-two modulus, where only the low half of each product
    // matters; that is the part this switch governs.
    all.push_back({"powmod.lowSplitDigits",
                   "full low product",
                   "split low product",
                   "digits of 2^s (256-bit exponent)",
                   defaultPowModTuning().lowSplitDigits,
                   false,
                   {16, 32, 48, 64, 96, 128, 192, 256},
                   [](std::uint64_t k) { return powWork(k, true, 256); },
                   [](std::uint64_t x, bool up) {
                       powModTuning t = defaultPowModTuning();
                       t.lowSplitDigits = up ? x : x + 1;
                       setPowModTuning(t);
                   }});

    // Makes the side function for a gcd row. The lower side uses kOff and not x + 1, because the
    // operands shrink as the reduction goes on: with x + 1 the lower side would still use the
    // upper method almost all the way down. At x = 8 the operands start at 16 digits; the upper
    // side uses its method from 16 to 8, and below that both sides do the same work.
    auto gcdSide = [](std::uint64_t gcdTuning::*f, std::vector<std::uint64_t gcdTuning::*> off) {
        return [f, off](std::uint64_t x, bool up) {
            gcdTuning t = defaultGcdTuning();
            for (auto g : off) t.*g = kOff;
            t.*f = up ? x : kOff;
            setGcdTuning(t);
        };
    };
    using G = gcdTuning;
    // Half-gcd is off so that the upper side shows Lehmer's steps alone.
    all.push_back({"gcd.lehmerGcdDigits",
                   "binary and Euclidean steps",
                   "Lehmer's steps",
                   "digits (operands of twice that)",
                   defaultGcdTuning().lehmerGcdDigits,
                   false,
                   {2, 3, 4, 6, 8, 12, 16, 32},
                   [](std::uint64_t x) { return gcdWork(2 * x, false); },
                   gcdSide(&G::lehmerGcdDigits, {&G::halfGcdDigits})});
    all.push_back({"gcd.lehmerInvDigits",
                   "extended Euclidean steps",
                   "Lehmer's steps",
                   "digits (operands of twice that)",
                   defaultGcdTuning().lehmerInvDigits,
                   false,
                   {2, 3, 4, 6, 8, 12, 16, 32},
                   [](std::uint64_t x) { return gcdWork(2 * x, true); },
                   gcdSide(&G::lehmerInvDigits, {&G::halfInvDigits})});
    // Nothing is turned off: Lehmer's steps keep their default and are both the lower method and
    // what the upper side falls back to below x.
    all.push_back({"gcd.halfGcdDigits",
                   "Lehmer's steps",
                   "half-gcd",
                   "digits (operands of twice that)",
                   defaultGcdTuning().halfGcdDigits,
                   false,
                   {300, 500, 700, 900, 1200, 1500, 2000, 3000, 4000},
                   [](std::uint64_t x) { return gcdWork(2 * x, false); },
                   gcdSide(&G::halfGcdDigits, {})});
    all.push_back({"gcd.halfInvDigits",
                   "Lehmer's steps",
                   "half-gcd with cofactors",
                   "digits (operands of twice that)",
                   defaultGcdTuning().halfInvDigits,
                   false,
                   {300, 500, 700, 900, 1200, 1500, 2000, 3000, 4000},
                   [](std::uint64_t x) { return gcdWork(2 * x, true); },
                   gcdSide(&G::halfInvDigits, {})});
    // Coefficients twice the remainders' length from the start of the
    // lengths from x to 2x: operands of 6x digits.
    all.push_back({"gcd.halfInvLongDigits",
                   "Lehmer's steps on long coefficients",
                   "half-gcd matrices",
                   "digits (operands of six times that)",
                   defaultGcdTuning().halfInvLongDigits,
                   false,
                   {16, 32, 64, 128, 256, 512},
                   [](std::uint64_t x) { return gcdWork(6 * x, true); },
                   gcdSide(&G::halfInvLongDigits, {&G::halfInvDigits})});

    // The length of the result is computed here, outside the timed call, and the same wn sizes the
    // buffer and is passed to mpFactorial(). n must fit 32 bits; the largest used is 100000.
    auto factorial = [](std::uint64_t n) -> Work {
        const std::uint32_t m = static_cast<std::uint32_t>(n);
        const std::uint64_t wn = mpFactorialDigits(m);
        auto w = std::make_shared<Digits>(wn);
        return [=] { mpFactorial(w->data(), m, wn); };
    };
    // Works like factorial above, with both arguments cut to 32 bits. The largest n comes from the
    // ratio row: 2000 * 10000 = 20000000, well within range.
    auto binomial = [](std::uint64_t n, std::uint64_t k) -> Work {
        const std::uint32_t n32 = static_cast<std::uint32_t>(n),
                            k32 = static_cast<std::uint32_t>(k);
        const std::uint64_t wn = mpBinomialDigits(n32, k32);
        auto w = std::make_shared<Digits>(wn);
        return [=] { mpBinomial(w->data(), n32, k32, wn); };
    };
    all.push_back({"combin.swingFactorialN",
                   "product of odd parts",
                   "prime swing",
                   "n of n!",
                   defaultCombinTuning().swingFactorialN,
                   false,
                   {50, 100, 200, 300, 500, 1000, 2000},
                   factorial,
                   [](std::uint64_t x, bool up) {
                       combinTuning t = defaultCombinTuning();
                       t.swingFactorialN = static_cast<std::uint32_t>(up ? x : x + 1);
                       setCombinTuning(t);
                   }});
    // n is fixed at 10^6 and only m grows, so n/m falls from 40000 at m = 25 to 2000 at m = 500.
    all.push_back({"combin.binomialPrimeFactors",
                   "exact steps",
                   "the factorisation or the quotient",
                   "m of C(10^6, m)",
                   defaultCombinTuning().binomialPrimeFactors,
                   false,
                   {25, 50, 100, 150, 200, 300, 500},
                   [binomial](std::uint64_t m) { return binomial(1000000, m); },
                   [](std::uint64_t x, bool up) {
                       combinTuning t = defaultCombinTuning();
                       t.binomialPrimeFactors = static_cast<std::uint32_t>(up ? x : x + 1);
                       setCombinTuning(t);
                   }});
    // The factorisation is taken while n/m <= binomialSieveRatio: it is the
    // lower method here, the quotient of products the upper one.
    all.push_back({"combin.binomialSieveRatio",
                   "prime factorisation",
                   "quotient of products",
                   "n/m of C(n, 10^4)",
                   defaultCombinTuning().binomialSieveRatio,
                   false,
                   {50, 100, 200, 300, 500, 700, 1000, 2000},
                   [binomial](std::uint64_t r) { return binomial(r * 10000, 10000); },
                   [](std::uint64_t x, bool up) {
                       // The test runs the other way round here, so the sides are shifted down by
                       // one. At x = 50, T = 49 fails 50 <= T and gives the quotient, while T = 50
                       // passes and gives the factorisation. x must be at least 1 for the
                       // subtraction.
                       combinTuning t = defaultCombinTuning();
                       t.binomialSieveRatio = static_cast<std::uint32_t>(up ? x - 1 : x);
                       setCombinTuning(t);
                   }});
    // The work ignores its argument: each candidate is timed on the same 100000!, and x only
    // reaches the tuning.
    all.push_back({"combin.leafLimbs",
                   "the default",
                   "this many limbs a leaf",
                   "limbs (10^5!)",
                   defaultCombinTuning().leafLimbs,
                   true,
                   {4, 8, 16, 32, 64},
                   [factorial](std::uint64_t) { return factorial(100000); },
                   [](std::uint64_t x, bool up) {
                       combinTuning t = defaultCombinTuning();
                       // The lower side is left at the defaults, so the ratio is the candidate's
                       // time against the default's. A candidate equal to the default should come
                       // out near 1, which shows how much noise there is.
                       if (up) t.leafLimbs = x;
                       setCombinTuning(t);
                   }});

    // Threads: where a product tree starts handing a half to another thread,
    // on the central binomial coefficient of 10^6 (a tree of 10^6 bits'
    // worth of prime powers), by the wall clock.
    all.push_back({"parallel.forkDigits",
                   "the default",
                   "forks from this many digits",
                   "digits (C(10^6, 5·10^5))",
                   defaultParallelTuning().forkDigits,
                   true,
                   {1000, 2000, 4000, 8000, 20000, 80000, kOff},
                   [binomial](std::uint64_t) { return binomial(1000000, 500000); },
                   [](std::uint64_t x, bool up) {
                       // The largest candidate, kOff, stands for no forking and shows what the
                       // threads gain overall. The last field of the row selects the wall clock:
                       // the calling thread's processor time would miss the work done on other
                       // threads and make forking look cheaper than it is.
                       parallelTuning t = defaultParallelTuning();
                       if (up) t.forkDigits = x;
                       setParallelTuning(t);
                   },
                   true});

    // The flag picks between dividing with a stored quotient and taking the remainder only, two
    // routines with separate thresholds. It hides the function quotient() inside this lambda. The
    // divisor is the same for all sizes, so only the length varies.
    auto shortDiv = [](std::uint64_t n, bool quotient) -> Work {
        auto u = std::make_shared<Digits>(randomDigits(n, 12));
        auto q = std::make_shared<Digits>(n);
        const digit d = 0x9E3779B9u;
        if (quotient) return [=] { mpDivSmall(q->data(), u->data(), d, n); };
        return [=] { (void)mpModSmall(u->data(), d, n); };
    };
    const std::vector<std::uint64_t> shortSizes = {4, 8, 12, 16, 24, 32, 40, 48, 64, 128};
    all.push_back({"shortdiv.reciprocalDigits", "hardware division a digit",
                   "reciprocal on limbs (one chain)", "digits",
                   defaultShortDivTuning().reciprocalDigits, false, shortSizes,
                   [shortDiv](std::uint64_t n) { return shortDiv(n, true); },
                   [](std::uint64_t x, bool up) {
                       // splitDigits is off so that the upper side stays with a single chain; two
                       // interleaved chains have their own row below.
                       shortDivTuning t = defaultShortDivTuning();
                       t.reciprocalDigits = up ? x : x + 1;
                       t.splitDigits = kOff;
                       setShortDivTuning(t);
                   }});
    all.push_back({"shortdiv.foldDigits", "hardware division a digit", "folds of eight limbs",
                   "digits", defaultShortDivTuning().foldDigits, false, shortSizes,
                   [shortDiv](std::uint64_t n) { return shortDiv(n, false); },
                   [](std::uint64_t x, bool up) {
                       shortDivTuning t = defaultShortDivTuning();
                       t.foldDigits = up ? x : x + 1;
                       setShortDivTuning(t);
                   }});
    all.push_back({"shortdiv.splitDigits", "one chain", "two interleaved chains", "digits",
                   defaultShortDivTuning().splitDigits, false, shortSizes,
                   [shortDiv](std::uint64_t n) { return shortDiv(n, true); },
                   [](std::uint64_t x, bool up) {
                       // With reciprocalDigits at 1 the reciprocal method is in use at all the
                       // sizes tried. At its default, short operands could take the hardware
                       // division on both sides, and the split would not be measured at all.
                       shortDivTuning t = defaultShortDivTuning();
                       t.reciprocalDigits = 1;
                       t.splitDigits = up ? x : x + 1;
                       setShortDivTuning(t);
                   }});
    // Square roots whose top level divides by a divisor of x digits: a root
    // of 2x digits (with its guard digits), from 4x − 4 digits of operand.
    auto root = [](std::uint64_t x) -> Work {
        // At x = 16 the operand has 60 digits and its root 30; two guard digits make 32 = 2x,
        // whose top half is the divisor of 16 digits. x must be at least 2, or n would be zero or
        // wrap.
        const std::uint64_t n = 4 * x - 4;
        auto u = std::make_shared<Digits>(randomDigits(n, 13));
        auto w = std::make_shared<Digits>(n);
        return [=] { mpFloorSqrt(w->data(), u->data(), n); };
    };
    all.push_back({"root.shortDivDigits",
                   "Algorithm D of the roots' own",
                   "mpDivMod",
                   "divisor digits",
                   defaultRootTuning().shortDivDigits,
                   false,
                   {16, 24, 32, 48, 64, 96, 128, 192},
                   root,
                   [](std::uint64_t x, bool up) {
                       rootTuning t = defaultRootTuning();
                       t.shortDivDigits = up ? x : x + 1;
                       setRootTuning(t);
                   }});
    // Square roots whose top quotient has x digits (x even), as above.
    all.push_back({"root.approxDigits",
                   "the exact top quotient",
                   "the top quotient by halves",
                   "top quotient digits",
                   defaultRootTuning().approxDigits,
                   false,
                   {16, 24, 32, 40, 48, 64, 96, 128},
                   root,
                   [](std::uint64_t x, bool up) {
                       rootTuning t = defaultRootTuning();
                       t.approxDigits = up ? x : x + 1;
                       setRootTuning(t);
                   }});
    // This is an upper limit on the method by splits: below it the quotient is split, at and above
    // it the exact quotient returns. So the exact method is the upper one here, unlike in the row
    // before.
    all.push_back({"root.approxMaxDigits",
                   "the top quotient by splits",
                   "the exact top quotient",
                   "top quotient digits",
                   defaultRootTuning().approxMaxDigits,
                   false,
                   {8000, 12000, 16000, 24000, 32000, 48000},
                   root,
                   [](std::uint64_t x, bool up) {
                       rootTuning t = defaultRootTuning();
                       t.approxMaxDigits = up ? x : x + 1;
                       setRootTuning(t);
                   }});
    return all;
}

// The filter is a substring of the threshold's name, and the empty default matches them all.
// sampleSeconds is in seconds although the command line takes milliseconds, so the default is 2
// ms.
struct Options {
    std::string filter;
    int rounds = 7;
    double sampleSeconds = 0.002;
    bool list = false;
};

// Measures one row and prints it. For each size it builds the work once, warms up, picks a
// repetition count, times both sides in paired rounds and keeps the median ratio; the verdict at
// the end is read from those ratios alone. Tuning is left at the defaults on return.
void run(const Threshold& th, const Options& opt) {
    std::printf("%s: %s below, %s at and above; default %llu\n", th.name, th.lower, th.upper,
                static_cast<unsigned long long>(th.fallback));
    std::printf("  %12s  %14s  %14s  %8s   (%s)\n", "size", th.sweep ? "default" : "lower",
                th.sweep ? "candidate" : "upper", "ratio", th.unit);
    std::vector<double> ratios;
    for (std::uint64_t x : th.sizes) {
        const Work w = th.work(x);
        // Each side runs once untimed, so that first-touch costs such as page faults and cold
        // caches do not fall on whichever side comes first.
        th.side(x, false);
        w();
        th.side(x, true);
        w();
        const double once = timeCalls(w, 1, th.wall);
        // The count comes from one call of the upper side and is used for both, so the two samples
        // contain the same number of calls. A call of 10 us gives 0.002 / 1.0001e-5, cut to 199.
        // The added nanosecond avoids a division by zero when the clock shows no progress, and a
        // call longer than the sample still gets one repetition.
        const std::uint64_t k = std::max<std::uint64_t>(
            1, static_cast<std::uint64_t>(opt.sampleSeconds / (once + 1e-9)));
        std::vector<double> lo, up, ratio;
        for (int r = 0; r < opt.rounds; ++r) {
            double tl, tu;
            // Swapping the order each round keeps a slow drift, such as a changing clock
            // frequency, from always favouring the side that is timed second.
            if (r % 2 == 0) {
                th.side(x, false), tl = timeCalls(w, k, th.wall);
                th.side(x, true), tu = timeCalls(w, k, th.wall);
            } else {
                th.side(x, true), tu = timeCalls(w, k, th.wall);
                th.side(x, false), tl = timeCalls(w, k, th.wall);
            }
            lo.push_back(tl);
            up.push_back(tu);
            // The ratio is taken within a round, where conditions are most alike. Its median can
            // therefore differ slightly from the quotient of the two medians printed beside it.
            ratio.push_back(tu / tl);
        }
        resetAll();
        ratios.push_back(median(ratio));
        std::printf("  %12llu  %14s  %14s  %8.3f\n", static_cast<unsigned long long>(x),
                    timeText(median(lo)).c_str(), timeText(median(up)).c_str(), ratios.back());
        // Rows can take a while, so each is flushed as soon as it is done, which also shows
        // progress when the output goes to a pipe or a file.
        std::fflush(stdout);
    }
    if (th.sweep) {
        // There is one ratio per size, in the same order, so the index of the smallest ratio also
        // finds its candidate. On a tie the earlier one is reported.
        const std::size_t best = std::min_element(ratios.begin(), ratios.end()) - ratios.begin();
        std::printf("  best candidate: %llu (%.3f of the default's time)\n\n",
                    static_cast<unsigned long long>(th.sizes[best]), ratios[best]);
        return;
    }
    // Walks back over the unbroken run of wins at the end of the list. Ratios 1.2, 0.9, 1.1, 0.95,
    // 0.8 stop at from = 3: the crossover lies between the third and the fourth size, and the lone
    // win at the second is ignored. A ratio of exactly 1.0 counts as no win.
    std::size_t from = ratios.size();
    while (from > 0 && ratios[from - 1] < 1.0) --from;
    // Nothing was stepped over, so the largest size did not go to the upper method. This case has
    // to be caught first, because sizes[from] would lie past the end.
    if (from == ratios.size())
        std::printf("  crossover: above %llu, the largest size tried (%s never wins there)\n\n",
                    static_cast<unsigned long long>(th.sizes.back()), th.upper);
    else if (from == 0)
        std::printf("  crossover: at or below %llu, the smallest size tried\n\n",
                    static_cast<unsigned long long>(th.sizes.front()));
    else
        std::printf("  crossover: between %llu and %llu (%s wins from %llu on)\n\n",
                    static_cast<unsigned long long>(th.sizes[from - 1]),
                    static_cast<unsigned long long>(th.sizes[from]), th.upper,
                    static_cast<unsigned long long>(th.sizes[from]));
}

// Returns the exit status so that main() can pass it on directly. 2 means a bad command line, as
// opposed to 1 for a filter that matches nothing.
int usage() {
    std::fprintf(stderr,
                 "usage: zolt_calibrate [--filter TEXT] [--rounds N] [--sample MS] [--list]\n");
    return 2;
}

}  // namespace

// Reads the options, then lists or measures each matching row in table order. A repeated option
// overrides the earlier one.
int main(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--list") {
            opt.list = true;
        } else if (i + 1 < argc && a == "--filter") {
            opt.filter = argv[++i];
        } else if (i + 1 < argc && a == "--rounds") {
            // Options with a value are only recognised when another argument follows; a trailing
            // --rounds falls through to the usage text. Text that is not a number reads as 0 and
            // is raised to 1, which keeps median() from getting an empty list.
            opt.rounds = std::max(1, std::atoi(argv[++i]));
        } else if (i + 1 < argc && a == "--sample") {
            // Milliseconds become seconds: --sample 5 gives 0.005. Values under 0.1 ms, including
            // text that reads as 0, are raised to 0.1 ms.
            opt.sampleSeconds = std::max(0.1, std::atof(argv[++i])) / 1000;
        } else {
            return usage();
        }
    }
    int matched = 0;
    // The table is a temporary that lives until the loop ends, so the references to its rows stay
    // valid throughout.
    for (const Threshold& th : thresholds()) {
        // A plain substring search, not a pattern: "mul." selects the whole multiplication family
        // and "sqr" only the squares. --list obeys the filter too, so a selection can be checked
        // before it is timed.
        if (std::string(th.name).find(opt.filter) == std::string::npos) continue;
        ++matched;
        if (opt.list)
            std::printf("%s\n", th.name);
        else
            run(th, opt);
    }
    // A mistyped filter would otherwise end silently with success, so it is reported on stderr and
    // through the exit status.
    if (matched == 0) {
        std::fprintf(stderr, "zolt_calibrate: no threshold matches \"%s\"\n", opt.filter.c_str());
        return 1;
    }
    return 0;
}

// Micro-benchmarks of the hot digit-array routines over operand sizes from one
// digit to 10^6 decimal digits: products and squares (balanced and unbalanced),
// division, modular products, powers and inverses, gcd, roots and the decimal
// and hexadecimal conversions. `make bench` runs them before the side-by-side
// benchmarks of bench/peers; pass --benchmark_filter to pick some, e.g.
//   build/bench/zolt_bench --benchmark_filter='BM_Mul/'
// Sizes are in 32-bit digits; the ladder is sparse above a thousand digits and
// ends on the digit counts of 10^4, 10^5 and 10^6 decimal digits.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "digits/digits.h"
#include "digits/tuning.h"

namespace {

// Digits of a number of 10^4, 10^5 and 10^6 decimal digits: ⌈10^k·log2(10)/32⌉.
constexpr std::int64_t kDec4 = 1039;
constexpr std::int64_t kDec5 = 10382;
constexpr std::int64_t kDec6 = 103811;

std::vector<digit> randomDigits(std::size_t n, std::uint64_t seed) {
    std::mt19937_64 gen(seed);
    std::vector<digit> d(n);
    for (auto& x : d) x = static_cast<digit>(gen());
    if (n) d[n - 1] |= 0x80000000u;
    return d;
}

std::size_t sizeArg(const benchmark::State& st, int i = 0) {
    return static_cast<std::size_t>(st.range(i));
}

// 1, 4, 16, ..., 256 digits, then the sparse tail up to `last`.
void ladder(benchmark::internal::Benchmark* b, std::int64_t last) {
    for (std::int64_t n = 1; n <= 256; n *= 4) b->Arg(n);
    for (std::int64_t n : {kDec4, std::int64_t{4096}, kDec5, std::int64_t{32768}, kDec6})
        if (n <= last) b->Arg(n);
}
void ladderTo6(benchmark::internal::Benchmark* b) {
    ladder(b, kDec6);
}
void ladderTo5(benchmark::internal::Benchmark* b) {
    ladder(b, kDec5);
}
void ladderTo4(benchmark::internal::Benchmark* b) {
    ladder(b, kDec4);
}

void BM_Mul(benchmark::State& st) {
    auto n = sizeArg(st);
    auto u = randomDigits(n, 1), v = randomDigits(n, 2);
    std::vector<digit> w(2 * n);
    for (auto _ : st) mpMul(w.data(), u.data(), v.data(), n);
    st.SetComplexityN(st.range(0));
}
BENCHMARK(BM_Mul)->Apply(ladderTo6)->Unit(benchmark::kMicrosecond);

void BM_Sqr(benchmark::State& st) {
    auto n = sizeArg(st);
    auto u = randomDigits(n, 3);
    std::vector<digit> w(2 * n);
    for (auto _ : st) mpSqr(w.data(), u.data(), n);
}
BENCHMARK(BM_Sqr)->Apply(ladderTo6)->Unit(benchmark::kMicrosecond);

// A long operand times a short one: must cost far less than a balanced product
// of the longer size.
void BM_MulUnbalanced(benchmark::State& st) {
    auto un = sizeArg(st, 0), vn = sizeArg(st, 1);
    auto u = randomDigits(un, 12), v = randomDigits(vn, 13);
    std::vector<digit> w(un + vn);
    for (auto _ : st) mpMulUnbalanced(w.data(), u.data(), un, v.data(), vn);
}
BENCHMARK(BM_MulUnbalanced)
    ->Args({kDec5, 64})
    ->Args({kDec5, kDec4})
    ->Args({kDec6, kDec4})
    ->Args({kDec6, kDec5})
    ->Args({kDec5, kDec5 / 2})
    ->Args({kDec6, kDec6 / 3})
    ->Unit(benchmark::kMicrosecond);

// The Toom ladder's crossovers: un x vn digits (vn 0: a square of un) with
// one method on from the top level (1) or off (0), the transform off; the
// method is 4 (Toom-4), 32 (Toom-3/2 and 4/2), 43 (Toom-4/3). Where the two
// times meet is the threshold (mul.cpp).
void BM_MulToomLadder(benchmark::State& st) {
    const auto un = static_cast<std::uint64_t>(st.range(0));
    const auto vn = static_cast<std::uint64_t>(st.range(1));
    const std::uint64_t n = vn ? vn : un, never = std::uint64_t{1} << 40;
    auto u = randomDigits(un, 31), v = randomDigits(n, 32);
    std::vector<digit> w(un + n);
    const mulTuning saved = currentMulTuning();
    mulTuning t = saved;
    t.nttDigits = t.sqrNttDigits = never;
    const std::uint64_t from = st.range(3) ? n : never;
    switch (st.range(2)) {
        case 4:
            (vn ? t.toom4Digits : t.sqrToom4Digits) = from;
            break;
        case 32:
            t.toom32Digits = from;
            break;
        default:
            t.toom43Digits = from;
            break;
    }
    setMulTuning(t);
    for (auto _ : st) {
        if (vn)
            mpMulUnbalanced(w.data(), u.data(), un, v.data(), vn);
        else
            mpSqr(w.data(), u.data(), un);
    }
    setMulTuning(saved);
}
BENCHMARK(BM_MulToomLadder)
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (std::int64_t n : {700, 900, 1300, 2000})
            for (std::int64_t on : {0, 1}) {
                b->Args({n, n, 4, on});
                b->Args({n, 0, 4, on});
            }
    })
    ->Args({300, 200, 32, 0})
    ->Args({300, 200, 32, 1})
    ->Args({500, 250, 32, 0})
    ->Args({500, 250, 32, 1})
    ->Args({1500, 1000, 32, 0})
    ->Args({1500, 1000, 32, 1})
    ->Args({333, 250, 43, 0})
    ->Args({333, 250, 43, 1})
    ->Args({2000, 1500, 43, 0})
    ->Args({2000, 1500, 43, 1})
    ->Unit(benchmark::kMicrosecond);

// A 2n-digit dividend by an n-digit divisor: the shape of a modular reduction.
void BM_DivMod(benchmark::State& st) {
    auto n = sizeArg(st);
    auto u = randomDigits(2 * n, 4), v = randomDigits(n, 5);
    std::vector<digit> q(2 * n), r(2 * n);
    for (auto _ : st) mpDivMod(q.data(), r.data(), u.data(), 2 * n, v.data(), n);
}
BENCHMARK(BM_DivMod)->Apply(ladderTo6)->Unit(benchmark::kMicrosecond);

// 2n/n division with the long division's thresholds forced: range(1) the
// Burnikel–Ziegler threshold (recursiveDigits), range(2) the Newton one
// (newtonDigits), range(3) the base case's limb bits (64 or 32). The
// crossings are the defaults of div.cpp.
void BM_DivModTuned(benchmark::State& st) {
    auto n = sizeArg(st);
    auto u = randomDigits(2 * n, 4), v = randomDigits(n, 5);
    std::vector<digit> q(2 * n), r(2 * n);
    const divTuning saved = currentDivTuning();
    setDivTuning(divTuning{static_cast<std::uint64_t>(st.range(1)),
                           static_cast<std::uint64_t>(st.range(2)),
                           static_cast<unsigned>(st.range(3))});
    for (auto _ : st) mpDivMod(q.data(), r.data(), u.data(), 2 * n, v.data(), n);
    setDivTuning(saved);
}
BENCHMARK(BM_DivModTuned)
    ->ArgsProduct({{24, 32, 48, 64, 96, 128, 192, 256, kDec4},
                   {16, 24, 32, 40, 48, 64, 80, 96, 112, 128, 1 << 30},
                   {1 << 30},
                   {64}})
    ->ArgsProduct({{2048, 2560, 3072, 3584, 4096, 5120, 5632, 6144, 8192, kDec5},
                   {96},
                   {1024, 1536, 2048, 2560, 3072, 4096, 6144, 8192, 1 << 30},
                   {64}})
    ->ArgsProduct({{8, 16, 32, 64, 128}, {1 << 30}, {1 << 30}, {32, 64}})
    ->Unit(benchmark::kMicrosecond);

// One-digit division and remainder of n digits by 7 with the kernel forced:
// 0 one hardware division per digit, 1 the limb method (the reciprocal for
// the quotient, without the split into two chains; the fold for the
// remainder), 2 the quotient's two chains. The crossings are the thresholds
// of small.cpp.
shortDivTuning forcedShortDiv(std::int64_t kernel) {
    std::uint64_t never = ~std::uint64_t{0};
    if (kernel == 0) return {never, never, never, 32};
    return {1, 1, kernel == 2 ? 1 : never, 64};
}

void BM_DivSmall(benchmark::State& st) {
    auto n = sizeArg(st);
    auto u = randomDigits(n, 4);
    std::vector<digit> q(n);
    shortDivTuning saved = currentShortDivTuning();
    setShortDivTuning(forcedShortDiv(st.range(1)));
    for (auto _ : st) benchmark::DoNotOptimize(mpDivSmall(q.data(), u.data(), 7, n));
    setShortDivTuning(saved);
}
void BM_ModSmall(benchmark::State& st) {
    auto n = sizeArg(st);
    auto u = randomDigits(n, 4);
    shortDivTuning saved = currentShortDivTuning();
    setShortDivTuning(forcedShortDiv(st.range(1)));
    for (auto _ : st) benchmark::DoNotOptimize(mpModSmall(u.data(), 7, n));
    setShortDivTuning(saved);
}
BENCHMARK(BM_DivSmall)
    ->ArgsProduct({{2, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96, 128, kDec4}, {0, 1, 2}});
BENCHMARK(BM_ModSmall)->ArgsProduct({{2, 4, 6, 8, 12, 16, 24, 32, 48, 64, kDec4}, {0, 1}});

// Unbalanced divisions: long dividends by short divisors (10^6 decimal digits
// by 10^3, 10^4 and 10^5), and dividends a tenth longer than the divisor.
void BM_DivModUnbalanced(benchmark::State& st) {
    auto un = sizeArg(st, 0), vn = sizeArg(st, 1);
    auto u = randomDigits(un, 6), v = randomDigits(vn, 7);
    std::vector<digit> q(un), r(un);
    for (auto _ : st) mpDivMod(q.data(), r.data(), u.data(), un, v.data(), vn);
}
BENCHMARK(BM_DivModUnbalanced)
    ->Args({kDec6, 104})
    ->Args({kDec6, kDec4})
    ->Args({kDec6, kDec5})
    ->Args({kDec5 + kDec4, kDec5})
    ->Args({kDec6 + kDec5, kDec6})
    ->Unit(benchmark::kMicrosecond);

void BM_MulMod(benchmark::State& st) {
    auto n = sizeArg(st);
    auto x = randomDigits(n, 14), y = randomDigits(n, 15), m = randomDigits(n, 16);
    std::vector<digit> w(n);
    for (auto _ : st) mpMulMod(w.data(), x.data(), y.data(), m.data(), n);
}
BENCHMARK(BM_MulMod)->Arg(8)->Arg(32)->Arg(64)->Arg(128)->Unit(benchmark::kMicrosecond);

// Full-size exponent and modulus of n digits (n = 64 is 2048 bits, 128 is 4096).
void BM_PowMod(benchmark::State& st) {
    auto n = sizeArg(st);
    auto x = randomDigits(n, 6), e = randomDigits(n, 7), m = randomDigits(n, 8);
    m[0] |= 1;
    std::vector<digit> w(n);
    for (auto _ : st) mpPowMod(w.data(), x.data(), e.data(), m.data(), n);
}
BENCHMARK(BM_PowMod)->Arg(8)->Arg(32)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);

// The same with an even modulus, which cannot use Montgomery's reduction.
void BM_PowModEven(benchmark::State& st) {
    auto n = sizeArg(st);
    auto x = randomDigits(n, 6), e = randomDigits(n, 7), m = randomDigits(n, 8);
    m[0] &= ~digit{1};
    std::vector<digit> w(n);
    for (auto _ : st) mpPowMod(w.data(), x.data(), e.data(), m.data(), n);
}
BENCHMARK(BM_PowModEven)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);

// A random odd modulus: the inverse exists for almost every x, and the run
// costs the same whether it does or not.
void BM_InvMod(benchmark::State& st) {
    auto n = sizeArg(st);
    auto x = randomDigits(n, 17), m = randomDigits(n, 18);
    m[0] |= 1;
    std::vector<digit> w(n);
    for (auto _ : st) mpInvMod(w.data(), x.data(), m.data(), n);
}
BENCHMARK(BM_InvMod)->Arg(8)->Arg(64)->Arg(128)->Arg(kDec4)->Unit(benchmark::kMicrosecond);

void BM_Gcd(benchmark::State& st) {
    auto n = sizeArg(st);
    auto x = randomDigits(n, 19), y = randomDigits(n, 20);
    std::vector<digit> w(n);
    for (auto _ : st) mpGcd(w.data(), x.data(), y.data(), n);
}
// 32768 digits as well: the half-gcd's advantage grows with the size.
BENCHMARK(BM_Gcd)->Apply(ladderTo5)->Arg(32768)->Unit(benchmark::kMicrosecond);

// The half-gcd thresholds: gcd and inverse of n digits (first argument)
// with the half-gcd from n/2 digits on (second argument 1) or Lehmer's steps
// alone (0); the crossover is where the two times meet.
void gcdTuned(benchmark::State& st, bool inverse) {
    auto n = sizeArg(st);
    auto x = randomDigits(n, 21), y = randomDigits(n, 22);
    y[0] |= 1;
    std::vector<digit> w(n);
    const gcdTuning saved = currentGcdTuning();
    gcdTuning t = saved;
    const std::uint64_t from = st.range(1) ? n / 2 : std::uint64_t{1} << 40;
    (inverse ? t.halfInvDigits : t.halfGcdDigits) = from;
    setGcdTuning(t);
    for (auto _ : st) {
        if (inverse)
            mpInvMod(w.data(), x.data(), y.data(), n);
        else
            mpGcd(w.data(), x.data(), y.data(), n);
    }
    setGcdTuning(saved);
}
void BM_GcdHalfGcd(benchmark::State& st) {
    gcdTuned(st, false);
}
void BM_InvModHalfGcd(benchmark::State& st) {
    gcdTuned(st, true);
}
BENCHMARK(BM_GcdHalfGcd)
    ->ArgsProduct({{3000, 4000, 6000, 8000, 12000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InvModHalfGcd)
    ->ArgsProduct({{2000, 3000, 4000, 6000, 8000, 12000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_FloorSqrt(benchmark::State& st) {
    auto n = sizeArg(st);
    auto u = randomDigits(n, 9);
    std::vector<digit> w(n);
    for (auto _ : st) mpFloorSqrt(w.data(), u.data(), n);
}
BENCHMARK(BM_FloorSqrt)->Apply(ladderTo5)->Unit(benchmark::kMicrosecond);

void BM_FloorCbrt(benchmark::State& st) {
    auto n = sizeArg(st);
    auto u = randomDigits(n, 21);
    std::vector<digit> w(n);
    for (auto _ : st) mpFloorCbrt(w.data(), u.data(), n);
}
BENCHMARK(BM_FloorCbrt)->Apply(ladderTo4)->Unit(benchmark::kMicrosecond);

void BM_ToDecimal(benchmark::State& st) {
    auto n = sizeArg(st);
    auto u = randomDigits(n, 10);
    std::string out(10 * n + 2, '\0');
    for (auto _ : st) mpToText(u.data(), n, out.data(), out.size(), 10);
}
BENCHMARK(BM_ToDecimal)->Apply(ladderTo6)->Unit(benchmark::kMicrosecond);

void BM_ToHex(benchmark::State& st) {
    auto n = sizeArg(st);
    auto u = randomDigits(n, 22);
    std::string out(8 * n + 2, '\0');
    for (auto _ : st) mpToText(u.data(), n, out.data(), out.size(), 16);
}
BENCHMARK(BM_ToHex)->Arg(kDec4)->Arg(kDec6)->Unit(benchmark::kMicrosecond);

std::string randomText(std::size_t len, const char* alphabet, unsigned radix) {
    std::mt19937_64 gen(11);
    std::string text(len, '0');
    for (auto& c : text) c = alphabet[gen() % radix];
    return text;
}

// Text lengths in characters: 10 to 10^6 decimal digits.
void BM_LoadDecimal(benchmark::State& st) {
    auto len = sizeArg(st);
    std::string text = randomText(len, "0123456789", 10);
    std::vector<digit> d(len / 9 + 2);
    for (auto _ : st) mpLoadDecimal(d.data(), d.size(), text.c_str());
}
BENCHMARK(BM_LoadDecimal)->RangeMultiplier(10)->Range(10, 1000000)->Unit(benchmark::kMicrosecond);

void BM_LoadHex(benchmark::State& st) {
    auto len = sizeArg(st);
    std::string text = randomText(len, "0123456789abcdef", 16);
    std::vector<digit> d(len / 8 + 2);
    for (auto _ : st) mpLoadHex(d.data(), d.size(), text.c_str());
}
BENCHMARK(BM_LoadHex)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// Factorials and binomials with one threshold set from the arguments (0
// keeps the default), to place the thresholds of combin.cpp:
//   BM_Factorial/n/leafLimbs/swingFactorialN
//   BM_Binomial/n/k/binomialPrimeFactors/binomialSieveRatio
struct CombinTuningScope {
    combinTuning saved = currentCombinTuning();
    explicit CombinTuningScope(const combinTuning& t) { setCombinTuning(t); }
    ~CombinTuningScope() { setCombinTuning(saved); }
};

std::uint32_t argOr(const benchmark::State& st, int i, std::uint32_t fallback) {
    return st.range(i) != 0 ? static_cast<std::uint32_t>(st.range(i)) : fallback;
}

void BM_Factorial(benchmark::State& st) {
    combinTuning t = defaultCombinTuning();
    t.leafLimbs = argOr(st, 1, static_cast<std::uint32_t>(t.leafLimbs));
    t.swingFactorialN = argOr(st, 2, t.swingFactorialN);
    CombinTuningScope scope(t);
    auto n = static_cast<std::uint32_t>(st.range(0));
    std::vector<digit> w(mpFactorialDigits(n));
    for (auto _ : st) mpFactorial(w.data(), n, w.size());
}
BENCHMARK(BM_Factorial)
    ->ArgsProduct({{1000, 10000, 100000, 1000000}, {4, 8, 16, 32, 64}, {0}})
    ->ArgsProduct({{500, 1000, 2000, 5000}, {0}, {2, 100, 200, 300, 500, 1000, 1000000}})
    ->Unit(benchmark::kMicrosecond);

void BM_Binomial(benchmark::State& st) {
    combinTuning t = defaultCombinTuning();
    t.binomialPrimeFactors = argOr(st, 2, t.binomialPrimeFactors);
    t.binomialSieveRatio = argOr(st, 3, t.binomialSieveRatio);
    CombinTuningScope scope(t);
    auto n = static_cast<std::uint32_t>(st.range(0)), k = static_cast<std::uint32_t>(st.range(1));
    std::vector<digit> w(mpBinomialDigits(n, k));
    for (auto _ : st) mpBinomial(w.data(), n, k, w.size());
}
BENCHMARK(BM_Binomial)
    ->ArgsProduct({{1000000}, {100, 200, 250, 300, 400}, {1, 1000000}, {0}})
    ->ArgsProduct({{10000000}, {10000, 30000, 100000, 300000}, {0}, {1, 1000000}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

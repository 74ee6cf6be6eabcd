// Micro-benchmarks of the hot digit-array routines: products, squares,
// division, modular powers, roots and decimal conversion, over operand sizes
// in digits. `make bench` runs them; pass --benchmark_filter to pick some.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "digits/digits.h"

namespace {

std::vector<digit> randomDigits(std::size_t n, std::uint64_t seed) {
    std::mt19937_64 gen(seed);
    std::vector<digit> d(n);
    for (auto& x : d) x = static_cast<digit>(gen());
    if (n) d[n - 1] |= 0x80000000u;
    return d;
}

void BM_Mul(benchmark::State& st) {
    auto n = static_cast<std::size_t>(st.range(0));
    auto u = randomDigits(n, 1), v = randomDigits(n, 2);
    std::vector<digit> w(2 * n);
    for (auto _ : st) mpMul(w.data(), u.data(), v.data(), n);
    st.SetComplexityN(st.range(0));
}
BENCHMARK(BM_Mul)->RangeMultiplier(4)->Range(1, 4096)->Complexity();

void BM_Sqr(benchmark::State& st) {
    auto n = static_cast<std::size_t>(st.range(0));
    auto u = randomDigits(n, 3);
    std::vector<digit> w(2 * n);
    for (auto _ : st) mpSqr(w.data(), u.data(), n);
}
BENCHMARK(BM_Sqr)->RangeMultiplier(4)->Range(1, 4096);

// A 2n-digit dividend by an n-digit divisor: the shape of a modular reduction.
void BM_DivMod(benchmark::State& st) {
    auto n = static_cast<std::size_t>(st.range(0));
    auto u = randomDigits(2 * n, 4), v = randomDigits(n, 5);
    std::vector<digit> q(2 * n), r(2 * n);
    for (auto _ : st) mpDivMod(q.data(), r.data(), u.data(), 2 * n, v.data(), n);
}
BENCHMARK(BM_DivMod)->RangeMultiplier(4)->Range(2, 4096);

// Full-size exponent and modulus of n digits (n = 64 is 2048 bits).
void BM_PowMod(benchmark::State& st) {
    auto n = static_cast<std::size_t>(st.range(0));
    auto x = randomDigits(n, 6), e = randomDigits(n, 7), m = randomDigits(n, 8);
    m[0] |= 1;
    std::vector<digit> w(n);
    for (auto _ : st) mpPowMod(w.data(), x.data(), e.data(), m.data(), n);
}
BENCHMARK(BM_PowMod)->Arg(8)->Arg(32)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);

void BM_FloorSqrt(benchmark::State& st) {
    auto n = static_cast<std::size_t>(st.range(0));
    auto u = randomDigits(n, 9);
    std::vector<digit> w(n);
    for (auto _ : st) mpFloorSqrt(w.data(), u.data(), n);
}
BENCHMARK(BM_FloorSqrt)->RangeMultiplier(4)->Range(1, 1024);

void BM_ToDecimal(benchmark::State& st) {
    auto n = static_cast<std::size_t>(st.range(0));
    auto u = randomDigits(n, 10);
    std::string out(static_cast<std::size_t>(10 * n + 2), '\0');
    for (auto _ : st) mpToText(u.data(), n, out.data(), out.size(), 10);
}
BENCHMARK(BM_ToDecimal)->RangeMultiplier(4)->Range(1, 4096);

void BM_LoadDecimal(benchmark::State& st) {
    auto len = static_cast<std::size_t>(st.range(0));
    std::mt19937_64 gen(11);
    std::string text(len, '0');
    for (auto& c : text) c = static_cast<char>('0' + gen() % 10);
    std::vector<digit> d(len / 9 + 2);
    for (auto _ : st) mpLoadDecimal(d.data(), d.size(), text.c_str());
}
BENCHMARK(BM_LoadDecimal)->RangeMultiplier(10)->Range(10, 100000);

}  // namespace

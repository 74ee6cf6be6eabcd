// The runner of the side-by-side cases (see side.h).
//
//   zolt_side [--filter TEXT[|TEXT...]] [--rounds N] [--sample SECONDS] [--budget SECONDS]
//             [--tsv FILE] [--list]
//
// For each case: one warm-up call of each library, then a repetition count k
// chosen so that the faster library's sample lasts about SECONDS; then N
// rounds (fewer, but at least 3, where N rounds would take longer than the
// budget: the 10^7-digit cases), each timing k calls of zolt and k calls of GMP (which goes first
// alternates from round to round). The row shows the median time per call of
// each library and the median of the N per-round ratios zolt/GMP.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "side.h"

namespace side {

namespace {
std::vector<Case>& registry() {
    static std::vector<Case> all;
    return all;
}
}  // namespace

void add(Case c) {
    registry().push_back(std::move(c));
}
const std::vector<Case>& cases() {
    return registry();
}

std::size_t digitsOfDecimal(double d) {
    return static_cast<std::size_t>(std::ceil(d * std::log2(10.0) / 32.0));
}

std::vector<digit> randomDigits(std::size_t n, std::uint64_t seed) {
    std::mt19937_64 gen(seed);
    std::vector<digit> v(n);
    for (auto& x : v) x = static_cast<digit>(gen());
    if (n) v[n - 1] |= 0x80000000u;
    return v;
}

void toMpz(mpz_t z, const digit* d, std::size_t n) {
    mpz_import(z, n, -1, sizeof(digit), 0, 0, d);
}

std::string decimalLabel(double d) {
    int e = static_cast<int>(std::floor(std::log10(d) + 1e-9));
    double m = d / std::pow(10.0, e);
    if (e < 3) return std::to_string(static_cast<long long>(d));
    char buf[32];
    if (std::fabs(m - std::round(m)) < 1e-9)
        std::snprintf(buf, sizeof buf, "%de%d", static_cast<int>(std::round(m)), e);
    else
        std::snprintf(buf, sizeof buf, "%.1fe%d", m, e);
    return buf;
}

void keep(const void* p) {
    asm volatile("" : : "g"(p) : "memory");
}

}  // namespace side

namespace {

using clockType = std::chrono::steady_clock;

double timeCalls(const std::function<void()>& f, long k) {
    auto t0 = clockType::now();
    for (long i = 0; i < k; ++i) f();
    return std::chrono::duration<double>(clockType::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string formatTime(double s) {
    char buf[32];
    if (s < 1e-6)
        std::snprintf(buf, sizeof buf, "%.1f ns", s * 1e9);
    else if (s < 1e-3)
        std::snprintf(buf, sizeof buf, "%.2f us", s * 1e6);
    else if (s < 1)
        std::snprintf(buf, sizeof buf, "%.2f ms", s * 1e3);
    else
        std::snprintf(buf, sizeof buf, "%.3f s", s);
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    std::string filter;
    int rounds = 9;
    double sample = 0.02;
    double budget = 30;
    const char* tsvPath = nullptr;
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        auto arg = [&](const char* name) {
            return std::strcmp(argv[i], name) == 0 && i + 1 < argc;
        };
        if (arg("--filter"))
            filter = argv[++i];
        else if (arg("--rounds"))
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (arg("--sample"))
            sample = std::atof(argv[++i]);
        else if (arg("--budget"))
            budget = std::atof(argv[++i]);
        else if (arg("--tsv"))
            tsvPath = argv[++i];
        else if (std::strcmp(argv[i], "--list") == 0)
            list = true;
        else {
            std::fprintf(stderr,
                         "usage: %s [--filter TEXT[|TEXT...]] [--rounds N] [--sample SECONDS] "
                         "[--budget SECONDS] [--tsv FILE] [--list]\n",
                         argv[0]);
            return 2;
        }
    }
    // Substring alternatives in place of a regular expression: the cases are
    // named family/size, and "^mul/|^sqr/" or "/1e6$" is all a filter needs.
    std::vector<std::string> wanted;
    for (std::size_t at = 0;;) {
        std::size_t bar = filter.find('|', at);
        wanted.push_back(
            filter.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
        if (bar == std::string::npos) break;
        at = bar + 1;
    }
    // An alternative may be anchored: "^mul/" at the start, "/1e6$" at the end.
    auto matches = [](const std::string& name, std::string w) {
        bool start = !w.empty() && w.front() == '^', end = !w.empty() && w.back() == '$';
        if (start) w.erase(0, 1);
        if (end && !w.empty()) w.pop_back();
        if (start && end) return name == w;
        if (start) return name.compare(0, w.size(), w) == 0;
        if (end)
            return name.size() >= w.size() &&
                   name.compare(name.size() - w.size(), w.size(), w) == 0;
        return name.find(w) != std::string::npos;
    };
    auto selected = [&](const std::string& name) {
        for (const auto& w : wanted)
            if (matches(name, w)) return true;
        return false;
    };
    FILE* tsv = tsvPath ? std::fopen(tsvPath, "w") : nullptr;
    if (tsvPath && !tsv) {
        std::perror(tsvPath);
        return 1;
    }
    if (tsv) std::fprintf(tsv, "family\tsize\tx\tzolt_s\tgmp_s\tratio\n");
    if (!list)
        std::printf("%-14s %-8s %12s %12s %8s\n", "family", "size", "zolt", "GMP", "zolt/GMP");
    for (const auto& c : side::cases()) {
        std::string name = c.family + "/" + c.size;
        if (!selected(name)) continue;
        if (list) {
            std::printf("%s\n", name.c_str());
            continue;
        }
        double tz = timeCalls(c.zolt, 1), tg = timeCalls(c.gmp, 1);
        double fastest = std::max(1e-9, std::min(tz, tg));
        long k = std::max(1L, static_cast<long>(sample / fastest));
        double round = static_cast<double>(k) * (tz + tg);
        int n = rounds;
        if (round * n > budget) n = std::max(std::min(rounds, 3), static_cast<int>(budget / round));
        std::vector<double> zs, gs, ratios;
        for (int r = 0; r < n; ++r) {
            double a, b;
            if (r % 2) {
                b = timeCalls(c.gmp, k);
                a = timeCalls(c.zolt, k);
            } else {
                a = timeCalls(c.zolt, k);
                b = timeCalls(c.gmp, k);
            }
            zs.push_back(a / static_cast<double>(k));
            gs.push_back(b / static_cast<double>(k));
            ratios.push_back(a / b);
        }
        double mz = median(zs), mg = median(gs), mr = median(ratios);
        std::printf("%-14s %-8s %12s %12s %8.2f\n", c.family.c_str(), c.size.c_str(),
                    formatTime(mz).c_str(), formatTime(mg).c_str(), mr);
        std::fflush(stdout);
        if (tsv)
            std::fprintf(tsv, "%s\t%s\t%g\t%.6g\t%.6g\t%.4f\n", c.family.c_str(), c.size.c_str(),
                         c.x, mz, mg, mr);
    }
    if (tsv) std::fclose(tsv);
    return 0;
}

/*
 * Builds operands for the tests and converts them to and from text with deliberately simple loops.
 * Numbers are vectors of 32-bit digits, least significant first, and may carry high zero digits,
 * so comparison goes through the significant length rather than the vector size. The random
 * builders draw from the caller's generator, so a seed reproduces its operands only if the draws
 * happen in the same order. Table rows come back as raw strings for the caller to convert.
 */
#include "support/testutil.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

TestRng::TestRng() : seed(20261222), gen() {
    // Base 0 accepts decimal, 0x-prefixed hexadecimal and 0-prefixed octal; text that is no number
    // gives seed 0. The generator is seeded only afterwards, once the final value is known.
    if (const char* s = std::getenv("ZOLT_TEST_SEED")) seed = std::strtoull(s, nullptr, 0);
    gen.seed(seed);
}

Digits randomFull(TestRng& rng, std::uint64_t n) {
    Digits d(n);
    for (auto& x : d) x = rng.digitAny();
    // Redraws only the top digit until it is non-zero; n = 0 must skip this, as there is no top
    // digit.
    if (n)
        while (d[n - 1] == 0) d[n - 1] = rng.digitAny();
    return d;
}

Digits randomOperand(TestRng& rng, std::uint64_t n) {
    Digits d(n, 0);
    if (n == 0) return d;
    std::uint64_t bits = 32 * n;
    switch (rng.below(9)) {
        case 0:  // all ones
            for (auto& x : d) x = 0xFFFFFFFFu;
            break;
        case 1: {  // a power of two
            std::uint64_t k = rng.below(bits);
            // Bit k lives in digit k / 32: k = 37 sets bit 5 of d[1].
            d[k / 32] = digit{1} << (k % 32);
            break;
        }
        case 2: {  // 2^k - 1
            std::uint64_t k = rng.below(bits) + 1;
            for (std::uint64_t i = 0; i < k; ++i) d[i / 32] |= digit{1} << (i % 32);
            break;
        }
        case 3: {  // 2^k + 1
            // k runs from 1 to bits - 1: k = 0 would merge with the low bit and give 1 instead of
            // 2.
            std::uint64_t k = rng.below(bits - 1) + 1;
            d[k / 32] |= digit{1} << (k % 32);
            d[0] |= 1;
            break;
        }
        case 4:  // top digit 0x80000000, the rest random
            for (auto& x : d) x = rng.digitAny();
            d[n - 1] = 0x80000000u;
            break;
        case 5:  // sparse: mostly zero digits, some all-ones
            for (auto& x : d) {
                std::uint64_t r = rng.below(4);
                x = r == 0 ? rng.digitAny() : r == 1 ? 0xFFFFFFFFu : 0;
            }
            break;
        case 6: {  // high zero digits below a random value
            std::uint64_t used = rng.below(n) + 1;
            for (std::uint64_t i = 0; i < used; ++i) d[i] = rng.digitAny();
            break;
        }
        case 7:  // small value in a long array
            d[0] = static_cast<digit>(rng.below(4));
            break;
        default:
            for (auto& x : d) x = rng.digitAny();
    }
    return d;
}

std::string hexOf(const digit* d, std::uint64_t n) {
    static const char* alpha = "0123456789abcdef";
    std::string s;
    for (std::uint64_t i = n; i-- > 0;)
        for (int sh = 28; sh >= 0; sh -= 4) s += alpha[(d[i] >> sh) & 15];
    std::size_t k = s.find_first_not_of('0');
    return k == std::string::npos ? "0" : s.substr(k);
}

Digits digitsFromHex(const std::string& hex) {
    Digits d;
    int shift = 0;
    for (std::size_t i = hex.size(); i-- > 0;) {
        char c = hex[i];
        digit v;
        if (c >= '0' && c <= '9')
            v = static_cast<digit>(c - '0');
        else if (c >= 'a' && c <= 'f')
            v = static_cast<digit>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            v = static_cast<digit>(c - 'A' + 10);
        else
            continue;
        // Eight accepted characters fill a digit, and skipped ones leave shift alone: "1ffffffff"
        // gives {0xffffffff, 1}.
        if (shift == 0) d.push_back(0);
        d.back() |= v << shift;
        shift = (shift + 4) % 32;
    }
    return d;
}

std::string decOf(const digit* d, std::uint64_t n) {
    Digits t(d, d + n);
    std::string out;
    while (sigLen(t)) {
        std::uint64_t r = 0;
        for (std::size_t i = t.size(); i-- > 0;) {
            // The remainder r stays below 10^9, so the quotient of cur always fits in 32 bits.
            std::uint64_t cur = (r << 32) | t[i];
            t[i] = static_cast<digit>(cur / 1000000000u);
            r = cur % 1000000000u;
        }
        std::string chunk = std::to_string(r);
        // Only the leading chunk goes unpadded: 5000000007 yields "000000007" first, then "5".
        if (sigLen(t)) chunk.insert(0, 9 - chunk.size(), '0');
        out.insert(0, chunk);
    }
    return out.empty() ? "0" : out;
}

Digits digitsFromDec(const std::string& dec) {
    Digits d;
    for (char c : dec) {
        if (c < '0' || c > '9') continue;
        std::uint64_t carry = static_cast<std::uint64_t>(c - '0');
        for (auto& x : d) {
            std::uint64_t cur = std::uint64_t{x} * 10 + carry;
            x = static_cast<digit>(cur);
            carry = cur >> 32;
        }
        // A zero carry adds no digit, so "0" gives an empty vector.
        if (carry) d.push_back(static_cast<digit>(carry));
    }
    return d;
}

Digits padTo(Digits d, std::uint64_t n) {
    d.resize(n, 0);
    return d;
}

std::uint64_t sigLen(const Digits& d) {
    std::uint64_t n = d.size();
    while (n && d[n - 1] == 0) --n;
    return n;
}

bool sameValue(const Digits& a, const Digits& b) {
    std::uint64_t n = sigLen(a);
    if (n != sigLen(b)) return false;
    for (std::uint64_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

std::vector<std::vector<std::string>> readTsv(const std::string& name) {
    std::ifstream in(std::string(ZOLT_TEST_DATA) + "/" + name);
    if (!in) throw std::runtime_error("cannot open test data " + name);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> row;
        std::stringstream ss(line);
        std::string field;
        while (std::getline(ss, field, '\t')) row.push_back(field);
        // getline reports no empty field after a final tab, so "a\t" would lose its second column
        // without this.
        if (!line.empty() && line.back() == '\t') row.push_back("");
        rows.push_back(row);
    }
    return rows;
}

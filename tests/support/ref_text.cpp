/*
 * Converts between digit arrays and decimal or hexadecimal text with byte-sized steps over
 * big-endian arrays. Writing folds the number's octets one by one into an array of radix digits,
 * then skips the leading zeros. Loading folds characters one by one into octets, whose number
 * comes from the text length, and packs these into digits. The writer returns a character count,
 * the loaders a digit count.
 */
#include "support/ref_text.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The n digits as 4n big-endian octets, leading zero octets included.
Bytes octetsOf(const digit* d, std::uint64_t n) {
    Bytes b(4 * n, 0);
    for (std::uint64_t k = 0; k < 4 * n; ++k)
        b[4 * n - 1 - k] = static_cast<unsigned char>(d[k / 4] >> (8 * (k % 4)));
    return b;
}

// d (n digits) = the big-endian octets, cut to the low n digits.
void loadOctets(digit* d, std::uint64_t n, const Bytes& a) {
    for (std::uint64_t i = 0; i < n; ++i) d[i] = 0;
    std::uint64_t m = a.size();
    for (std::uint64_t k = 0; k < m && k / 4 < n; ++k)
        d[k / 4] |= digit{a[m - 1 - k]} << (8 * (k % 4));
}

// Byte-wise text loader: A = A·radix + v over m big-endian octets for each
// accepted character, then A is loaded into d.
void loadText(digit* d, std::uint64_t n, const char* text, std::uint64_t m, unsigned radix,
              int (*value)(unsigned char)) {
    Bytes a(m, 0);
    for (const char* p = text; *p; ++p) {
        int v0 = value(static_cast<unsigned char>(*p));
        // Characters that are not digits of the radix are skipped, so "1_2" loads as 12, though
        // they still count in the length that sized the array.
        if (v0 < 0) continue;
        unsigned v = static_cast<unsigned>(v0);
        // v brings in the new character at the last octet, then carries upward: 255 followed by
        // '5' in decimal gives 2555 = 9·256 + 251, leaving 251 and carrying 9.
        for (std::uint64_t j = m; j-- > 0;) {
            unsigned t = a[j] * radix + v;
            a[j] = static_cast<unsigned char>(t % 256);
            v = t / 256;
        }
    }
    loadOctets(d, n, a);
}

int decValue(unsigned char ch) {
    return ch >= '0' && ch <= '9' ? ch - '0' : -1;
}

int hexValue(unsigned char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

}  // namespace

std::uint64_t refToText(const digit* d, std::uint64_t n, char* out, std::uint64_t size,
                        std::uint32_t radix) {
    const char* alphabet;
    double factor;
    if (radix == 10) {
        alphabet = "0123456789";
        // Decimal digits per octet, log₁₀256 rounded up, so that the array sized from it is never
        // too short.
        factor = 2.40824;
    } else if (radix == 16) {
        alphabet = "0123456789abcdef";
        factor = 2.0;
    } else {
        // Any other radix returns 0 and leaves out untouched.
        return 0;
    }
    if (out && size > 0) {
        for (std::uint64_t i = 0; i + 1 < size; ++i) out[i] = '0';
        out[size - 1] = '\0';
    }
    bool zero = true;
    for (std::uint64_t i = 0; i < n; ++i) zero = zero && d[i] == 0;
    if (zero) {
        // With size 1 the fill above has already left an empty string; the count is 1 regardless.
        if (out && size >= 2) {
            out[0] = '0';
            out[1] = '\0';
        }
        return 1;
    }
    Bytes b = octetsOf(d, n);
    std::uint64_t s = b.size();
    for (unsigned char x : b) {
        if (x != 0) break;
        --s;
    }
    auto m = static_cast<std::uint64_t>(std::ceil(static_cast<double>(s) * factor));
    Bytes r(m, 0);
    for (unsigned char x : b) {
        // Each octet makes r = r·256 + x in the radix. Octets 1, 44 in decimal get m = 5 places: r
        // becomes 00001, then 00300, and the count returned is 3.
        unsigned carry = x;
        for (std::uint64_t j = m; j-- > 0;) {
            unsigned t = r[j] * 256u + carry;
            r[j] = static_cast<unsigned char>(t % radix);
            carry = t / radix;
        }
    }
    std::uint64_t k = 0;
    while (k < m && r[k] == 0) ++k;
    if (out && size > 0) {
        std::uint64_t w = 0;
        // A short buffer keeps the leading digits: 300 with size 3 is written as "30", yet the
        // return value stays 3. A null out just yields the count.
        while (w < size - 1 && k + w < m) {
            out[w] = alphabet[r[k + w]];
            ++w;
        }
        out[w] = '\0';
    }
    return m - k;
}

std::uint64_t refLoadDecimal(digit* d, std::uint64_t n, const char* text) {
    for (std::uint64_t i = 0; i < n; ++i) d[i] = 0;
    std::uint64_t len = std::strlen(text);
    if (len == 0) return 0;
    // m = ⌈L·log₂₅₆10⌉ in long double: exact for the text lengths the tests use.
    auto m = static_cast<std::uint64_t>(
        std::ceil(static_cast<long double>(len) * 0.41524101186092029348378992868617L));
    loadText(d, n, text, m, 10, decValue);
    // The count follows the text length, not the value: "0000000001" takes 5 octets and so reports
    // 2 digits, if n allows.
    std::uint64_t groups = (m + 3) / 4;
    return groups < n ? groups : n;
}

std::uint64_t refLoadHex(digit* d, std::uint64_t n, const char* text) {
    for (std::uint64_t i = 0; i < n; ++i) d[i] = 0;
    std::uint64_t len = std::strlen(text);
    if (len == 0) return 0;
    // Two characters fill an octet and an odd one takes its own: 9 characters need 5 octets.
    std::uint64_t m = (len + 1) / 2;
    loadText(d, n, text, m, 16, hexValue);
    std::uint64_t groups = (m + 3) / 4;
    return groups < n ? groups : n;
}

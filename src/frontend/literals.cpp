// The values of literal tokens: number objects from decimal, hexadecimal and
// binary digits, the texts of quoted strings with their escapes replaced.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "frontend/scansupport.h"
#include "interp/interp.h"

NUMR* decimalLiteral(const char* digits, std::size_t length) {
    // Eight decimal digits never need more than 27 bits, so length / 8 + 1
    // digits of 32 bits hold any literal of that length.
    NUMR* number = nrNew();
    std::uint64_t n = length / 8 + 1;
    nr_resize(number, n);
    number->ndig = mpLoadDecimal(number->dig, n, digits);
    return number;
}

NUMR* hexLiteral(const char* digits) {
    NUMR* number = nrNew();
    nrLoadHex(number, digits);
    return number;
}

NUMR* binaryLiteral(const char* bits, std::size_t length) {
    // Bit length - 1 - i for the character at position i. Clearing bit
    // `length` first sizes the storage once, so setting the lower bits never
    // reallocates.
    NUMR* number = nrNew();
    nrSetBit(number, length, 0);
    for (std::size_t i = 0; i < length; ++i) {
        if (bits[i] != '0') nrSetBit(number, length - 1 - i, 1);
    }
    return number;
}

char* copyText(const char* text, std::size_t length) {
    auto* copy = static_cast<char*>(checkedAlloc(length + 1, messages.outOfSpace));
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

char* rawString(const char* text, std::size_t length) {
    return copyText(text, length);
}

namespace {

// The character that a backslash and c stand for, or 0 when the pair is no
// escape (the backslash then stays).
char escaped(char c) {
    for (const escapePair& e : escapeTable)
        if (e.letter == c) return e.byte;
    return 0;
}

}  // namespace

char* cookedString(const char* text, std::size_t length) {
    // Escapes are replaced in place, left to right: the output never runs
    // ahead of the input, and a pair once replaced is not looked at again.
    char* copy = copyText(text, length);
    if (std::memchr(copy, '\\', length) == nullptr) return copy;
    std::size_t out = 0;
    for (std::size_t in = 0; in < length; ++in) {
        char c = copy[in];
        if (c == '\\' && in + 1 < length) {
            char e = escaped(copy[in + 1]);
            if (e != 0) {
                c = e;
                ++in;
            }
        }
        copy[out++] = c;
    }
    copy[out] = '\0';
    return copy;
}

int debugValue(const char* digits) {
    long long value = 0;
    for (const char* p = digits; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(value);
}

int countNewlines(const char* text, std::size_t length) {
    int count = 0;
    for (std::size_t i = 0; i < length; ++i) count += text[i] == '\n';
    return count;
}

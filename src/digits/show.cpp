// Printing of digit arrays on standard output, through the buffered C stream.
// Prefix and suffix texts are always passed as "%s" arguments, never as
// formats.
#include <cstdio>

#include "digits/digits.h"
#include "digits/fuzzhooks.h"

// 1. Print "0x".
// 2. Zero (no non-zero digit, or n = 0) prints "0".
// 3. Otherwise the top non-zero digit without leading zeros, then every lower
//    digit as exactly eight characters, straight to the stream.
// 4. Print the suffix, if any.
void mpShowHex(const digit* d, std::uint64_t n, const char* suffix) {
    // 1.
    std::fputs("0x", stdout);

    // 2., 3.
    std::uint64_t t = d != nullptr ? mpSigDigits(d, n) : 0;
    FUZZ_CHARGE(8 * t);  // fuzz build: a character a unit of the harness's budget
    if (t == 0) {
        std::fputs("0", stdout);
    } else {
        std::printf("%lx", static_cast<unsigned long>(d[t - 1]));
        for (std::uint64_t i = t - 1; i-- > 0;) {
            if ((i & 0xFFFF) == 0) mpCheckInterrupt();
            std::printf("%08lx", static_cast<unsigned long>(d[i]));
        }
    }

    // 4.
    if (suffix != nullptr) std::printf("%s", suffix);
}

// 1. Print "0b".
// 2. A null array, n = 0 or the value zero prints "0".
// 3. Otherwise bits b-1 down to 0, b the bit length, one character each,
//    a digit's worth at a time.
// 4. Print the suffix, if any.
void mpShowBits(const digit* d, std::uint64_t n, const char* suffix) {
    // 1.
    std::fputs("0b", stdout);

    // 2., 3.
    std::uint64_t bits = d != nullptr ? mpBitLen(d, n) : 0;
    FUZZ_CHARGE(bits);  // fuzz build: a character a unit of the harness's budget
    if (bits == 0) {
        std::fputs("0", stdout);
    } else {
        char line[33];
        std::uint64_t t = (bits + 31) / 32;
        int top = static_cast<int>(bits - 32 * (t - 1));  // bits of the top digit, 1..32
        for (std::uint64_t i = t; i-- > 0;) {
            if ((i & 0xFFFF) == 0) mpCheckInterrupt();
            int width = i == t - 1 ? top : 32;
            for (int b = 0; b < width; ++b) line[b] = ((d[i] >> (width - 1 - b)) & 1) ? '1' : '0';
            line[width] = '\0';
            std::fputs(line, stdout);
        }
        mpWipe(line, sizeof line);
    }

    // 4.
    if (suffix != nullptr) std::printf("%s", suffix);
}

// 1. A buffer of B + 1 zeroed bytes, B = mpTextBound (at most one more than
//    the length, from the bit length; failure is the fatal ALLOC_BYTES error).
// 2. Convert into it, once: the text and its terminator fill the front.
// 3. Print the prefix, the text and the suffix, each with "%s".
// 4. Wipe and free the text.
void mpShowDecimal(const char* prefix, const digit* d, std::uint64_t n, const char* suffix) {
    // 1.
    std::size_t size = static_cast<std::size_t>(mpTextBound(d, n, 10)) + 1;
    mpBytes buffer(size);
    unsigned char* text = buffer.p;

    // 2.
    mpToText(d, n, reinterpret_cast<char*>(text), size, 10);

    // 3.
    if (prefix != nullptr) std::printf("%s", prefix);
    std::printf("%s", reinterpret_cast<const char*>(text));
    if (suffix != nullptr) std::printf("%s", suffix);

    // 4. (buffer's destructor)
}

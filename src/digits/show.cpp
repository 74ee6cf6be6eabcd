// Printing of digit arrays on standard output, through the buffered C stream.
// Prefix and suffix texts are written as they are (fputs, or "%s" arguments),
// never as formats.
#include <cstdio>

#include "digits/digits.h"
#include "digits/fuzzhooks.h"

namespace {

// The text of one display: short ones on the stack, so that showing a short
// value never reaches the allocator; wiped (and freed) at scope end, an
// interrupted conversion included.
struct textBuffer {
    static constexpr std::size_t kLocal = 512;
    std::size_t size;
    unsigned char* heap;
    char local[kLocal];
    char* text;
    explicit textBuffer(std::size_t n)
        : size(n),
          heap(n > kLocal ? mpAllocBytes(n) : nullptr),
          text(heap != nullptr ? reinterpret_cast<char*>(heap) : local) {}
    ~textBuffer() {
        if (heap != nullptr)
            mpFreeBytes(heap, size);
        else
            mpWipe(local, size);
    }
    textBuffer(const textBuffer&) = delete;
    textBuffer& operator=(const textBuffer&) = delete;
};

}  // namespace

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

// 1. A buffer of B + 1 bytes, B = mpTextBound (at most one more than the
//    length, from the bit length): on the stack for short values, else from
//    the byte allocator (failure is the fatal ALLOC_BYTES error).
// 2. Convert into it, once: the text and its terminator fill the front.
// 3. Print the prefix, the text (its length is known) and the suffix.
// 4. Wipe the text; free it when it was allocated.
void mpShowDecimal(const char* prefix, const digit* d, std::uint64_t n, const char* suffix) {
    // 1.
    textBuffer buffer(static_cast<std::size_t>(mpTextBound(d, n, 10)) + 1);
    char* text = buffer.text;
    std::size_t size = buffer.size;

    // 2.
    std::uint64_t len = mpToText(d, n, text, size, 10);

    // 3.
    if (prefix != nullptr) std::fputs(prefix, stdout);
    std::fwrite(text, 1, static_cast<std::size_t>(len), stdout);
    if (suffix != nullptr) std::fputs(suffix, stdout);

    // 4. (buffer's destructor)
}

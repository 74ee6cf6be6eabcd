// Octet strings of digit arrays. Octets are big-endian: the least significant
// byte of the value is always the last byte of the buffer, so a buffer that is
// too short keeps the low part of the value and loses its high octets.
#include "digits/digits.h"

namespace {

// Octet k counted from the end of the buffer (k = 0 is the last byte) of the
// value held in d[0..n-1]; octets above the array are zero.
unsigned char octetFromEnd(const digit* d, std::uint64_t n, std::uint64_t k) {
    std::uint64_t i = k / 4;
    if (i >= n) return 0;
    return static_cast<unsigned char>(d[i] >> (8 * (k % 4)));
}

}  // namespace

// 1. Clear d.
// 2. Read the octets from the last backwards, four to a digit, the first one
//    read into bits 0-7 of the digit.
// 3. Stop when n digits are filled or the octets run out; a final partial
//    group fills only the low bytes of its digit.
// 4. Return the number of digits that received octets.
std::uint64_t mpLoadOctets(digit* d, std::uint64_t n, const unsigned char* octets,
                           std::int64_t len) {
    // 1.
    mpClear(d, n);
    if (len <= 0 || n == 0) return 0;

    // 2., 3.
    std::uint64_t total = static_cast<std::uint64_t>(len);
    std::uint64_t groups = (total + 3) / 4;
    std::uint64_t filled = groups < n ? groups : n;
    for (std::uint64_t i = 0; i < filled; ++i) {
        std::uint64_t first = 4 * i;
        std::uint64_t take = total - first < 4 ? total - first : 4;
        digit v = 0;
        // Octet first + j from the end, indexed from the start: an unsigned
        // offset below the end pointer would wrap around the address space.
        for (std::uint64_t j = 0; j < take; ++j)
            v |= digit{octets[total - 1 - (first + j)]} << (8 * j);
        d[i] = v;
    }

    // 4.
    return filled;
}

// 1. b = bit length of the value (0 for a null or all-zero array).
// 2. Write the digits from d[0] upwards into the buffer from its last byte
//    backwards, least significant byte of each digit first, until the buffer's
//    first byte is written or the digits are used up.
// 3. Fill the remaining leading bytes with zeros.
// 4. Return ⌈b/8⌉, whatever len is: a result above len tells the caller that
//    high octets were cut off.
std::uint64_t mpStoreOctets(const digit* d, std::uint64_t n, unsigned char* out, std::int64_t len) {
    // 1.
    if (d == nullptr) n = 0;
    std::uint64_t bits = mpBitLen(d, n);

    // 2., 3.
    if (len > 0) {
        std::uint64_t total = static_cast<std::uint64_t>(len);
        for (std::uint64_t k = 0; k < total; ++k) out[total - 1 - k] = octetFromEnd(d, n, k);
    }

    // 4.
    return (bits + 7) / 8;
}

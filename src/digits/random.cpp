// The main random generator: ANSI X9.31, Appendix A.2.4, with XTEA as the
// block cipher E_K (Needham and Wheeler, "Tea extensions", 1997).
//
// State: a 64-bit block V and a 128-bit key K. Each output takes the time
// block DT (a FILETIME, high word first) and computes
//     I = E_K(DT),  R = E_K(V ⊕ I),  V = E_K(R ⊕ I),
// and gives the first word of R. The key is made at seeding from the
// standard library generator and then whitened with the clock, so equal
// seeds give different keys unless the time block is the same.
#include <cstdlib>
#include <ctime>

#include "digits/digits.h"

namespace {

struct generatorState {
    std::uint32_t v[2];
    std::uint32_t k[4];
    bool seeded;
};

generatorState state = {};

constexpr std::uint32_t kDelta = 0x9E3779B9u;
constexpr int kCycles = 32;

// One word from four rand() results: with b1 .. b4 their low bytes, in the
// byte order b3, b1, b2, b4 from the most significant byte down.
std::uint32_t wordFromRand() {
    std::uint32_t b1 = static_cast<std::uint32_t>(std::rand()) & 0xFF;
    std::uint32_t b2 = static_cast<std::uint32_t>(std::rand()) & 0xFF;
    std::uint32_t b3 = static_cast<std::uint32_t>(std::rand()) & 0xFF;
    std::uint32_t b4 = static_cast<std::uint32_t>(std::rand()) & 0xFF;
    return (b3 << 24) | (b1 << 16) | (b2 << 8) | b4;
}

// The time block as an XTEA block: high word first.
void timeBlock(std::uint32_t dt[2]) {
    std::uint64_t t = platformTimeBlock();
    dt[0] = static_cast<std::uint32_t>(t >> 32);
    dt[1] = static_cast<std::uint32_t>(t);
}

}  // namespace

void xteaEncrypt(std::uint32_t v[2], const std::uint32_t key[4]) {
    std::uint32_t v0 = v[0], v1 = v[1], sum = 0;
    for (int i = 0; i < kCycles; ++i) {
        v0 += (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + key[sum & 3]);
        sum += kDelta;
        v1 += (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + key[(sum >> 11) & 3]);
    }
    v[0] = v0;
    v[1] = v1;
}

// The plan:
// 1. Seed the standard generator with the seed.
// 2. V0, V1, K0 .. K3 in that order, one word of four rand() results each.
// 3. Mark the generator seeded.
// 4. Whiten the key: T = E_K(DT); (K0, K1) = E_K(K0 ⊕ T0, K1 ⊕ T1), the
//    encryption under the key with K0, K1 already changed; then
//    (K2, K3) = E_K(K2 ⊕ T0, K3 ⊕ T1) under the key as it then stands.
void randomSeed(std::uint32_t seed) {
    // 1.
    std::srand(seed);

    // 2.
    state.v[0] = wordFromRand();
    state.v[1] = wordFromRand();
    for (std::uint32_t& w : state.k) w = wordFromRand();

    // 3.
    state.seeded = true;

    // 4.
    std::uint32_t t[2];
    timeBlock(t);
    xteaEncrypt(t, state.k);
    for (int half = 0; half < 4; half += 2) {
        state.k[half] ^= t[0];
        state.k[half + 1] ^= t[1];
        std::uint32_t block[2] = {state.k[half], state.k[half + 1]};
        xteaEncrypt(block, state.k);
        state.k[half] = block[0];
        state.k[half + 1] = block[1];
    }
    mpWipe(t, sizeof t);
}

// The plan:
// 1. On first use seed from the clock and the process: seconds since 1970,
//    milliseconds since start and the process id, each folded in 8 bits
//    further down.
// 2. I = E_K(DT).
// 3. R = E_K(V ⊕ I).
// 4. V = E_K(R ⊕ I).
// 5. The first word of R.
std::uint32_t randomWord() {
    // 1.
    if (!state.seeded) {
        auto t = static_cast<std::uint32_t>(std::time(nullptr));
        randomSeed((((t << 8) ^ platformMillisSinceStart()) << 8) ^ platformProcessId());
    }

    // 2.
    std::uint32_t i[2];
    timeBlock(i);
    xteaEncrypt(i, state.k);

    // 3.
    std::uint32_t r[2] = {state.v[0] ^ i[0], state.v[1] ^ i[1]};
    xteaEncrypt(r, state.k);

    // 4.
    state.v[0] = r[0] ^ i[0];
    state.v[1] = r[1] ^ i[1];
    xteaEncrypt(state.v, state.k);

    // 5.
    std::uint32_t out = r[0];
    mpWipe(i, sizeof i);
    mpWipe(r, sizeof r);
    return out;
}

// Each word gives four bytes, its least significant byte first.
std::uint32_t randomBytes(unsigned char* buf, std::uint64_t len) {
    std::uint32_t word = randomWord();
    for (std::uint64_t i = 0; i < len; ++i) {
        if (i != 0 && i % 4 == 0) word = randomWord();
        buf[i] = static_cast<unsigned char>(word);
        word >>= 8;
    }
    return static_cast<std::uint32_t>(len);
}

// SHA-1 and SHA-256 (FIPS 180-4) of bit strings of any length.
#pragma once

#include <cstddef>
#include <cstdint>

#include "numbers/numr.h"

enum { shaKind1 = 1, shaKind256 = 256 };

// w = the digest (160 or 256 bits) of the message formed by the rightmost n
// bits of x, zero-extended on the left; returns w.
NUMR* nrShaBits(NUMR* w, NUMR* x, std::uint64_t n, int kind);

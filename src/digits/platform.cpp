// The clocks and the process id the random generator and the primality test
// are seeded from, in the units the generator was designed around: a Windows
// FILETIME (100-nanosecond intervals since 1601-01-01 UTC) for the time
// block, and milliseconds since the program started.
#include <unistd.h>

#include <chrono>
#include <cstdint>

#include "digits/digits.h"

namespace {

// 100-nanosecond intervals from 1601-01-01 to 1970-01-01: 369 years of which
// 89 are leap years, 134774 days of 86400 seconds.
constexpr std::uint64_t kFiletimeOfUnixEpoch = 116444736000000000ull;

using fileTimeTicks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;

std::uint64_t pinnedTimeBlock = 0;

// The start point, taken once. The namespace-scope reference below makes the
// first call happen during static initialisation; a caller that runs earlier
// than that (another file's static initialiser) still gets the same point.
const std::chrono::steady_clock::time_point& startPoint() {
    static const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    return start;
}
[[maybe_unused]] const std::chrono::steady_clock::time_point& startTaken = startPoint();

}  // namespace

std::uint64_t platformTimeBlock() {
    if (pinnedTimeBlock != 0) return pinnedTimeBlock;
    // The system clock counts from 1970-01-01 UTC (C++20).
    auto sinceUnix = std::chrono::duration_cast<fileTimeTicks>(
        std::chrono::system_clock::now().time_since_epoch());
    return kFiletimeOfUnixEpoch + static_cast<std::uint64_t>(sinceUnix.count());
}

std::uint32_t platformMillisSinceStart() {
    auto elapsed = std::chrono::steady_clock::now() - startPoint();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    return static_cast<std::uint32_t>(ms);
}

std::uint32_t platformProcessId() {
    return static_cast<std::uint32_t>(getpid());
}

void platformPinTimeBlock(std::uint64_t dt) {
    pinnedTimeBlock = dt;
}

// The interrupt request of the long routines: one process-wide state word,
// written by a signal handler and read by the checks.
#include <atomic>
#include <cstdint>

#include "digits/digits.h"

namespace {

constexpr int kRequested = 1;
constexpr int kArmed = 2;
constexpr int kCountdown = 4;

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

// Checks left before the test countdown fires; read only while kCountdown is
// set. Atomic, since worker threads of one operation check too.
std::atomic<std::uint64_t> countdown{0};

}  // namespace

std::atomic<int> mpInterruptState{0};

void mpInterruptRequest() {
    mpInterruptState.fetch_or(kRequested, std::memory_order_relaxed);
}

bool mpInterruptPending() {
    return (mpInterruptState.load(std::memory_order_relaxed) & kRequested) != 0;
}

void mpInterruptClear() {
    mpInterruptState.fetch_and(~kRequested, std::memory_order_relaxed);
}

bool mpInterruptArm(bool on) {
    int before = on ? mpInterruptState.fetch_or(kArmed, std::memory_order_relaxed)
                    : mpInterruptState.fetch_and(~kArmed, std::memory_order_relaxed);
    return (before & kArmed) != 0;
}

void mpInterruptAfter(std::uint64_t n) {
    countdown.store(n, std::memory_order_relaxed);
    if (n != 0)
        mpInterruptState.fetch_or(kCountdown, std::memory_order_relaxed);
    else
        mpInterruptState.fetch_and(~kCountdown, std::memory_order_relaxed);
}

// A state above kArmed is a request while armed, a request while disarmed
// (which waits) or the test countdown.
void mpInterruptPoll() {
    int s = mpInterruptState.load(std::memory_order_relaxed);
    if ((s & kCountdown) != 0 && countdown.fetch_sub(1, std::memory_order_relaxed) == 1) {
        mpInterruptState.fetch_and(~kCountdown, std::memory_order_relaxed);
        throw mpInterrupted{};
    }
    if ((s & (kRequested | kArmed)) == (kRequested | kArmed)) throw mpInterrupted{};
}

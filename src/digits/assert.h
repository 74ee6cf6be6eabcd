// Contract checks of the digit layer: MP_ASSERT(cond) at the entry of a
// routine states a precondition of its contract (overlap rules, length
// ranges, invariants of a recursion). Built into Debug, sanitizer and fuzz
// builds (ZOLT_ASSERT, set by CMake), where a violation is reported through
// mpAssertFailed with the routine and the condition, so that the tests and
// the fuzzers check contracts and not only crashes. Elsewhere the condition
// is compiled but never evaluated. Internal to the library.
#pragma once

#include <cstdint>
#include <functional>

#include "digits/digits.h"

// Writes "Numerion Error: ASSERT: routine: condition" to standard error and
// aborts (no exit handlers, and never back to a fuzz harness: a broken
// contract is a finding, not an input's ordinary end).
[[noreturn]] void mpAssertFailed(const char* routine, const char* condition);

// Whether a[0..an) and b[0..bn) share no digit.
inline bool mpDisjoint(const digit* a, std::uint64_t an, const digit* b, std::uint64_t bn) {
    const std::less<const digit*> before;
    return an == 0 || bn == 0 || !before(b, a + an) || !before(a, b + bn);
}

#ifdef ZOLT_ASSERT
#define MP_ASSERT(cond) ((cond) ? (void)0 : mpAssertFailed(__func__, #cond))
#else
#define MP_ASSERT(cond) ((void)sizeof(cond))
#endif

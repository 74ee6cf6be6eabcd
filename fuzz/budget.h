// The fuzz build's budgets: what one input may cost before the harness takes
// control back. The library calls the hooks of src/digits/fuzzhooks.h; the
// harnesses arm them around each input with fuzzBegin and fuzzEnd.
//
// Three bounds, all deterministic, so an input always ends the same way:
// - memory: any one number's storage, any one scratch array, and all live
//   allocations of the process together. Past them the allocation fails and
//   the library's own fatal path runs.
// - work: about one digit operation a unit, counted by the operations of the
//   number library as they start. Past it the operation does not start.
// - steps: evaluation steps (nodes, loop iterations, calls). Past them the
//   evaluator winds the script up as `exit` would, without an escape.
// A fatal path, or the work budget, ends the input with a fuzzStop thrown to
// the harness.
#pragma once

#include <cstdint>

#include "digits/fuzzhooks.h"

struct fuzzLimits {
    std::uint64_t numberBytes;   // storage of one number
    std::uint64_t scratchBytes;  // one scratch array or byte buffer
    std::uint64_t liveBytes;     // everything the process holds
    std::uint64_t work;          // digit operations
    std::uint64_t steps;         // evaluation steps
};

// What the harness catches: the input was ended by a fatal path or by the
// work budget.
struct fuzzStop {};

// Arms the hooks for one input; fuzzEnd disarms them, after which every hook
// is inert again (the fatal paths end the process).
void fuzzBegin(const fuzzLimits& limits);
void fuzzEnd();

// Names the folder of fuzzFolder(); the text must outlive its use.
void fuzzSetFolder(const char* folder);

// What the input used so far.
struct fuzzUsage {
    std::uint64_t work;
    std::uint64_t steps;
    bool stepsSpent;
};
fuzzUsage fuzzUsed();

// Fuzz build only (ZOLT_FUZZ): the hooks through which the fuzz harnesses in
// fuzz/ bound what one input may cost and take back control from the fatal
// paths. Normal builds never include this header.
//
// Every hook is inert until a harness arms it for an input, so that anything
// else linked in a fuzz build (the calculator itself) behaves as usual.
#pragma once

#ifdef ZOLT_FUZZ

#include <cstdint>

// Whether an allocation of this many bytes may go ahead: false once a single
// number's storage (number) or scratch array would pass its cap, or the
// input's memory or work would pass its budget. The caller then takes its
// ordinary allocation-failure path, which is fatal.
bool fuzzMayAllocate(std::uint64_t bytes, bool number);
// Counts this much work (about one digit operation a unit) against the
// input's budget; past it, returns to the harness as a fatal error would.
void fuzzCharge(std::uint64_t work);
// Counts one step of evaluation (a node, a loop iteration, a call); true once
// the input's steps are spent, when the evaluator winds the script up as
// `exit` would.
bool fuzzStep();
// Called by each fatal path after its message: returns to the harness when
// an input is running, else returns and the path ends the process as usual.
void fuzzFatal();
// The folder that the shell commands' files are confined to ("." when the
// harness has named none).
const char* fuzzFolder();

#endif

// The seams of the fuzz build (ZOLT_FUZZ): the hooks through which the fuzz
// harnesses in fuzz/ bound what one input may cost, take back control from
// the fatal paths and keep the shell's files in a sandbox.
//
// Production code reaches them only through the FUZZ_ macros below, one line
// at each place: outside a fuzz build every macro is a no-op (a statement
// that does nothing, or the constant that lets the code go on as usual), and
// none of its arguments is evaluated. In a fuzz build every hook is inert
// until a harness arms it for an input, so that anything else linked in a
// fuzz build (the calculator itself) behaves as usual; the sandbox alone is
// always on there.
#pragma once

#include <cstdint>

#ifdef ZOLT_FUZZ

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
// The file-access hook, the sandbox of fuzz/sandbox.cpp: called with each
// shell command before it runs, its text owned (or null) and the file that
// save and restore use without one. False when the command is not to run
// (its text is freed); otherwise *text may have been replaced by the name of
// the file the command may use in its place.
bool fuzzFileAccess(int cmd, char** text, const char* defaultFile);

#define FUZZ_CHARGE(work) fuzzCharge(work)
#define FUZZ_MAY_ALLOCATE(bytes, number) fuzzMayAllocate(bytes, number)
#define FUZZ_STEPS_SPENT() fuzzStep()
#define FUZZ_FATAL() fuzzFatal()
#define FUZZ_FILE_ACCESS(cmd, text, defaultFile) fuzzFileAccess(cmd, text, defaultFile)
// Runs the statement run; when an escape to the harness unwinds through it,
// does cleanup first (what the harness cannot undo, such as an open file).
#define FUZZ_ON_ESCAPE(run, cleanup) \
    do {                             \
        try {                        \
            run;                     \
        } catch (...) {              \
            cleanup;                 \
            throw;                   \
        }                            \
    } while (0)

#else

// The operands stay unevaluated under sizeof, yet they are still compiled,
// so a normal build checks them and counts what they name as used.
#define FUZZ_CHARGE(work) ((void)sizeof(work))
#define FUZZ_MAY_ALLOCATE(bytes, number) true
#define FUZZ_STEPS_SPENT() false
#define FUZZ_FATAL() ((void)0)
#define FUZZ_FILE_ACCESS(cmd, text, defaultFile) true
#define FUZZ_ON_ESCAPE(run, cleanup) run

#endif

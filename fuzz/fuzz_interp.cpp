// Fuzz target: the whole interpreter on arbitrary bytes, run as one script.
//
// Each input is scanned from memory (openMemoryInput) and parsed in script mode
// with verbose on, so the scanner, the parser, the evaluator, the built-ins,
// the shell commands and the output all run; standard output goes to
// /dev/null. In the fuzz build system and chdir do nothing, and the files of
// load, save and restore are kept to a scratch folder made at start-up and
// emptied after every input (the sandbox, sandbox.cpp).
//
// Inputs are independent: after each one the symbol table, the temporaries,
// the scanner and every setting are back to their state at start-up.
//
// Budgets (budget.h) keep an input that legitimately asks for gigabytes or
// hours from being a finding: too large a number, or too much work, takes
// the library's fatal path, which in the fuzz build throws fuzzStop back to
// this harness; too many evaluation steps end the script as `exit` does.
//
// An input that ended by fuzzStop left behind whatever the frames it
// unwound held (trees on the parser's stack, a half-built result). Those are
// artefacts of the escape, not leaks of the program, which would have ended
// there: every block allocated during such an input and still held after the
// reset is freed here, found through the sanitizer's allocation hooks. After
// an input that ran to its end nothing is freed for it, so a real leak is
// still the leak sanitizer's finding.
#include <dirent.h>
#include <pthread.h>
#include <sanitizer/allocator_interface.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "budget.h"
#include "digits/mulinternal.h"
#include "shell/shell.h"

// The sanitizers' defaults for this target: a malloc the allocator cannot or
// may not give returns null (the program's own out-of-memory path, which
// ends the input), and no single allocation may reach the fuzzer's malloc
// limit. The leftovers of an escape are freed with free() whatever allocated
// them, so new/free pairs are not checked. Options given in the environment
// still take precedence. Inputs that build numbers of hundreds of megabytes
// leave the allocator's free lists holding that memory; it goes back to the
// system twice a second, and the quarantine is kept small, or the process's
// resident size creeps up to the fuzzer's limit over a long run although
// little is live.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1:max_allocation_size_mb=256:alloc_dealloc_mismatch=0:"
           "allocator_release_to_os_interval_ms=500:quarantine_size_mb=64";
}

namespace {

// ---- Limits -----------------------------------------------------------------

// A number of 1 MiB of digits (about 2.5 million decimal digits) is as far
// as any input goes. In this build (coverage with comparison tracing, and
// both sanitizers) a unit of work takes some 10 to 30 ns, so 10^8 units are
// a few seconds at most; 100000 steps are a fraction of a second.
constexpr fuzzLimits kLimits = {
    std::uint64_t{1} << 20,    // numberBytes
    std::uint64_t{64} << 20,   // scratchBytes
    std::uint64_t{768} << 20,  // liveBytes
    100000000,                 // work
    100000,                    // steps
};

// ---- Blocks allocated during an input -----------------------------------------
// The addresses allocated while tracking is on, in order, and an
// open-addressing set of those not yet freed. Slots hold the address and the
// number of the input that put it there, so a new input starts with an empty
// set without clearing the table. A freed entry stays as a tombstone
// (address 1) until the table is rebuilt.

constexpr std::size_t kSlots = std::size_t{1} << 21;

struct slot {
    std::uintptr_t addr;
    std::uint32_t input;
};

slot tables[2][kSlots];
slot* table = tables[0];
std::uintptr_t allocated[kSlots];  // this input's allocations, in order
std::size_t allocatedCount = 0;
std::uint32_t currentInput = 0;
std::size_t occupied = 0;  // live entries and tombstones of this input
std::size_t live = 0;
bool adding = false;      // new allocations are recorded
bool overflowed = false;  // the set lost track of this input's blocks
pthread_t fuzzThread;

constexpr std::uintptr_t kTombstone = 1;

std::size_t home(std::uintptr_t a) {
    return static_cast<std::size_t>((a >> 4) * 0x9E3779B97F4A7C15ull) & (kSlots - 1);
}

bool isFree(const slot& s) {
    return s.input != currentInput || s.addr == 0;
}

// Copies the live entries into the other table, dropping the tombstones.
// The old table is cleared, so that no copy of an address outlives its entry
// (see forgetAddresses).
void rebuild() {
    slot* other = table == tables[0] ? tables[1] : tables[0];
    for (std::size_t i = 0; i < kSlots; ++i) other[i] = slot{0, 0};
    for (std::size_t i = 0; i < kSlots; ++i) {
        const slot& s = table[i];
        if (isFree(s) || s.addr == kTombstone) continue;
        std::size_t j = home(s.addr);
        while (!isFree(other[j])) j = (j + 1) & (kSlots - 1);
        other[j] = s;
    }
    slot* old = table;
    for (std::size_t i = 0; i < kSlots; ++i) old[i] = slot{0, 0};
    table = other;
    occupied = live;
}

void record(std::uintptr_t a) {
    if (allocatedCount == kSlots || live >= kSlots / 2) {
        overflowed = true;
        return;
    }
    if (occupied >= kSlots / 4 * 3) rebuild();
    std::size_t j = home(a);
    while (!isFree(table[j])) j = (j + 1) & (kSlots - 1);
    table[j] = slot{a, currentInput};
    allocated[allocatedCount++] = a;
    ++occupied;
    ++live;
}

slot* find(std::uintptr_t a) {
    for (std::size_t j = home(a);; j = (j + 1) & (kSlots - 1)) {
        slot& s = table[j];
        if (isFree(s)) return nullptr;
        if (s.addr == a) return &s;
    }
}

void onMalloc(const volatile void* p, std::size_t) {
    if (!adding || overflowed || p == nullptr || !pthread_equal(pthread_self(), fuzzThread)) return;
    record(reinterpret_cast<std::uintptr_t>(p));
}

void onFree(const volatile void* p) {
    if (live == 0 || p == nullptr) return;
    slot* s = find(reinterpret_cast<std::uintptr_t>(p));
    if (s == nullptr) return;
    s->addr = kTombstone;
    --live;
}

void startTracking() {
    ++currentInput;
    allocatedCount = 0;
    occupied = 0;
    live = 0;
    overflowed = false;
    adding = true;
}

// Frees every block of this input still held, except keep.
void freeLeftovers(const void* keep) {
    if (overflowed) return;
    for (std::size_t i = 0; i < allocatedCount && live != 0; ++i) {
        if (find(allocated[i]) == nullptr) continue;
        void* p = reinterpret_cast<void*>(allocated[i]);
        if (p != keep) std::free(p);  // the free hook retires the entry
    }
}

// Erases this input's addresses from the table and the list. The leak
// sanitizer scans these globals like any other memory: an address left in
// them would keep a block the program lost reachable, hiding its leak from
// every later check. A tombstone keeps the probe chains of the entries not
// yet erased intact.
void forgetAddresses() {
    for (std::size_t i = 0; i < allocatedCount; ++i) {
        if (slot* s = find(allocated[i])) s->addr = kTombstone;
        allocated[i] = 0;
    }
    allocatedCount = 0;
    live = 0;  // a free between inputs has nothing to look up
}

// ---- The scratch folder ---------------------------------------------------------
// The files of load, save and restore live here (fuzzFolder), so that
// inputs that save and load cannot see each other's files. The process keeps
// its own working directory, where libFuzzer reads and writes its files.

std::string scratchDir;

// ZOLT_FUZZ_USAGE set: what each input used, on standard error, for tuning
// the budgets against the time inputs take.
bool showUsage = false;

void emptyScratch() {
    DIR* d = opendir(scratchDir.c_str());
    if (d == nullptr) return;
    while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            unlinkat(dirfd(d), e->d_name, 0);
    }
    closedir(d);
}

void removeScratch() {
    emptyScratch();
    rmdir(scratchDir.c_str());
}

// ---- The state between inputs -----------------------------------------------------

void resetSettings() {
    settings.inputMode = inputKind::script;
    settings.verbose = 1;
    settings.showhex = 0;
    settings.debugLevel = 0;
    settings.stopRequest = 0;
    settings.exitStatus = 0;
    settings.errorFlag = 0;
    settings.lineNumber = 1;
    blockDepth = 0;
    settings.tokenText = "";
    // Through the commands, which free the texts they replace.
    runCommand(cmdPrompt, strdup("> "));
    runCommand(cmdSetsep, strdup(" "));
}

// After an escape the symbol table may hold a parameter bound to a
// temporary; it is forgotten rather than freed slot by slot, and its blocks
// go with the other leftovers of the input.
//
// The temporaries kept for reuse are given back after every input, not only
// after an escape. A kept object is poisoned, and the leak sanitizer takes
// no pointer found in poisoned memory: the digit arrays of the kept objects
// would look unreachable to the leak check libFuzzer runs between inputs.
// Given back, they also leave no block of an earlier input for an escaped
// one to lose (a moved assignment trades a kept array into a variable).
void teardown(bool escaped) {
    // The transform's cache of root tables outlives inputs; one filled
    // during an escaped input would be among its leftovers.
    if (escaped) mpReleaseTransformCache();
    scannerEnd();
    nrstackRelease(0);
    nrstackDrain();
    if (escaped) {
        for (symbol& s : symtab) s = symbol{};
    } else {
        symtabFreeNames();
    }
    evalEnd();
    evalInit();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Output costs little on /dev/null; its buffer is made now, not during
    // an input.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    std::fputc('\n', stdout);
    std::fflush(stdout);

    char dir[] = "/tmp/zolt-fuzz-XXXXXX";
    if (mkdtemp(dir) == nullptr) std::abort();
    scratchDir = dir;
    fuzzSetFolder(scratchDir.c_str());
    std::atexit(removeScratch);

    showUsage = std::getenv("ZOLT_FUZZ_USAGE") != nullptr;
    fuzzThread = pthread_self();
    if (__sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) == 0) std::abort();

    shell = {runTopStatement, runCommand};
    evalInit();
    resetSettings();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > INT32_MAX) return 0;
    // The random numbers follow from a fixed seed, so an input always runs
    // the same way.
    platformPinTimeBlock(1);
    randomSeed(0x20260101u);

    startTracking();
    fuzzBegin(kLimits);
    bool escaped = false;
    try {
        openMemoryInput(std::string_view(reinterpret_cast<const char*>(data), size));
        parse();
    } catch (const fuzzStop&) {
        escaped = true;
    }
    fuzzUsage used = fuzzUsed();
    fuzzEnd();
    adding = false;
    if (showUsage)
        std::fprintf(stderr, "zolt fuzz: work %llu, steps %llu%s%s\n",
                     static_cast<unsigned long long>(used.work),
                     static_cast<unsigned long long>(used.steps),
                     used.stepsSpent ? ", steps spent" : "", escaped ? ", ended by fuzzStop" : "");

    teardown(escaped);
    // The scanner keeps a copy of the last token for error reports.
    const void* keptToken = settings.tokenText.data();
    resetSettings();
    if (escaped) freeLeftovers(keptToken);
    forgetAddresses();
    emptyScratch();
    return 0;
}

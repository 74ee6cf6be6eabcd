// The statement loop: what happens to each complete top-level line.
#include <cstdio>
#include <cstring>

#include "shell/shell.h"

namespace {

// A line of a silent kind shows no value (the kind table's flag).
bool isSilent(int kind) {
    const kindInfo* info = findKind(kind);
    return info != nullptr && info->silent;
}

// Zero may have no digits at all; it is shown from one cleared digit, as "0"
// or "0x0".
void showValue(NUMR* value) {
    std::uint64_t n = value->ndig;
    if (n == 0) {
        std::memset(value->dig, 0, value->maxdig * sizeof(digit));
        n = 1;
    }
    if (settings.showhex) {
        mpShowHex(value->dig, n, "\n");
    } else {
        mpShowDecimal("", value->dig, n, "\n");
    }
}

}  // namespace

int runTopStatement(node* tree) {
    // 1. Evaluate, display and free the line's tree. An interrupt stops the
    // evaluation or the display; the line's assignments that completed stay.
    bool interrupted = false;
    if (tree != nullptr) {
        if (settings.debugLevel != 0) dumpTree(tree, 0);
        int kind = tree->nodetype;
        evalStatementStart();
        // A Ctrl-C from before the line was read belongs to the prompt.
        mpInterruptClear();
        bool armed = mpInterruptArm(true);
        std::size_t calls = activeCalls();
        try {
            NUMR* value = evalNode(tree);
            if (settings.errorFlag) {
                if (settings.verbose) std::fputs("Undefined value!\n", stdout);
            } else if (settings.verbose && !isSilent(kind) && value != nullptr) {
                showValue(value);
            }
        } catch (const mpInterrupted&) {
            // Every scratch array went with its owner; the calls the
            // statement left unfinished put their bindings back here, and
            // the temporaries go below.
            unwindCalls(calls);
            interrupted = true;
            mpInterruptClear();
            flagError(messages.interrupted);
            if (settings.verbose) std::fputs("Undefined value!\n", stdout);
        }
        mpInterruptArm(armed);
        freeTree(tree);
    }
    // A line's output reaches a coprocess or a pipe reader before the next
    // line is read. Output that could not be written ends the program after
    // this line, with status 1.
    if (lineOutputFailed()) settings.stopRequest = 1;
    // 2. A raised stop request ends the parse here, with nothing more done.
    if (settings.stopRequest) return 1;
    // 3.-5. Back to a clean slate for the next line.
    writePrompt();
    nrstackRelease(0);
    blockDepth = 0;
    // An interrupted line of a script that an interactive session loaded
    // ends that script: the session's next prompt follows.
    return interrupted && settings.inputMode != inputKind::interactive ? 1 : 0;
}

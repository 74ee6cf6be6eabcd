// The statement loop: what happens to each complete top-level line.
#include <cstdio>
#include <cstring>

#include "shell/shell.h"

namespace {

// The kinds whose value is not displayed: strings, printing built-ins,
// repeat and for loops, statement and value lists, format wrappers ('e' is
// never built).
constexpr const char* silentKinds = "sfeRGQLz";

bool isSilent(int kind) {
    return kind != 0 && std::strchr(silentKinds, kind) != nullptr;
}

// Zero may have no digits at all; it is shown from one cleared digit, as "0"
// or "0x0".
void showValue(NUMR* value) {
    std::uint64_t n = value->ndig;
    if (n == 0) {
        std::memset(value->dig, 0, value->maxdig * sizeof(digit));
        n = 1;
    }
    if (showhex) {
        mpShowHex(value->dig, n, "\n");
    } else {
        mpShowDecimal("", value->dig, n, "\n");
    }
}

}  // namespace

int runTopStatement(node* tree) {
    // 1. Evaluate, display and free the line's tree.
    if (tree != nullptr) {
        if (debugLevel != 0) dumpTree(tree, 0);
        int kind = tree->nodetype;
        evalStatementStart();
        NUMR* value = evalNode(tree);
        if (errorFlag) {
            if (verbose) std::fputs("Undefined value!\n", stdout);
        } else if (verbose && !isSilent(kind) && value != nullptr) {
            showValue(value);
        }
        freeTree(tree);
    }
    // A line's output reaches a coprocess or a pipe reader before the next
    // line is read. Output that could not be written ends the program after
    // this line, with status 1.
    if (lineOutputFailed()) stopRequest = 1;
    // 2. A raised stop request ends the parse here, with nothing more done.
    if (stopRequest) return 1;
    // 3.-5. Back to a clean slate for the next line.
    writePrompt();
    nrstackRelease(0);
    blockDepth = 0;
    return 0;
}

// The grammar's actions that are more than a node constructor: the function
// definition and the end of a line the statement loop never sees.
#include <cstdio>

#include "frontend/frontend.h"

shellHooks shell = {nullptr, nullptr};

void writePrompt() {
    if (inputMode != interactive) return;
    std::fflush(stdout);  // what the line printed comes before the next prompt
    std::fputs(promptText, stderr);
}

void defineFunction(symbol* fn, paramcell* params, node* body) {
    // A new definition replaces the old one whole; the symbols the old body
    // named stay in the table.
    freeParams(fn->params);
    if (fn->body != nullptr) freeTree(fn->body);
    fn->params = params;
    fn->body = body;
    if (verbose) std::printf("Defined %s\n", fn->name);
}

int endOwnLine() {
    // A skipped line may end inside blocks it opened, or after closers it
    // never matched; the next line starts outside every block either way.
    leaveBlocks();
    // Its output ("Defined f") is checked as a statement's is; a script that
    // the line loaded may have raised the stop request.
    if (lineOutputFailed()) stopRequest = 1;
    if (stopRequest) return 1;
    writePrompt();
    return 0;
}

// The grammar's actions that are more than a node constructor: the function
// definition and the end of a line the statement loop never sees.
#include <cstdio>

#include "frontend/frontend.h"

shellHooks shell = {nullptr, nullptr};

int (*lineEditor)(char* buf, int max) = nullptr;

namespace {

// The prompt the line editor shows with its next line: the texts given since
// it last read one (two prompts before one read show as both, as written
// prompts would), and the kind of the last.
std::string pendingPrompt;
int pendingKind = promptNone;

}  // namespace

void keepPrompt(int kind, const char* text) {
    pendingPrompt += text;
    pendingKind = kind;
}

std::string takePrompt(int* kind) {
    *kind = pendingKind;
    pendingKind = promptNone;
    std::string text;
    text.swap(pendingPrompt);
    return text;
}

void writePrompt() {
    if (settings.inputMode != inputKind::interactive) return;
    std::fflush(stdout);  // what the line printed comes before the next prompt
    if (lineEditor != nullptr) {
        keepPrompt(promptLine, settings.promptText);
    } else {
        std::fputs(settings.promptText, stderr);
    }
}

void defineFunction(symbol* fn, paramcell* params, node* body) {
    // A new definition replaces the old one whole; the symbols the old body
    // named stay in the table.
    freeParams(fn->params);
    if (fn->body != nullptr) freeTree(fn->body);
    fn->params = params;
    fn->body = body;
    if (settings.verbose) std::printf("Defined %s\n", fn->name);
}

int endOwnLine() {
    // A skipped line may end inside blocks it opened, or after closers it
    // never matched; the next line starts outside every block either way.
    leaveBlocks();
    // Its output ("Defined f") is checked as a statement's is; a script that
    // the line loaded may have raised the stop request.
    if (lineOutputFailed()) settings.stopRequest = 1;
    if (settings.stopRequest) return 1;
    writePrompt();
    return 0;
}

// Diagnostics: the message table, the common error report, the argument and
// plain reports, the interpreter's fatal and internal reports and the
// checked allocation. A failed write to standard error is ignored; there is
// nowhere left to report it.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "digits/fuzzhooks.h"
#include "interp/interp.h"

constexpr messageTable messages = {
    // Evaluation errors.
    .divideByZero = "divide by zero",
    .negativeResult = "result cannot be negative",
    .shiftOutOfRange = "shift count out of range",
    .argumentOutOfRange = "integer argument out of range",
    .recursionTooDeep = "recursion too deep",
    .interrupted = "interrupted",
    // Input and call errors.
    .unexpectedCharacter = "Unexpected character %s;",
    .outOfRange = "n out of range",
    .undefinedFunction = "call to undefined function",
    .tooFewArgs = "too few args in call to %s",
    .noSpaceForCall = "Out of space in %s",
    .nullEval = "internal error, null eval",
    .unableToLoad = "unable to load input file",
    .cannotRestore = "Cannot restore from file '%s'",
    // Argument counts.
    .tooMany = "too many arguments",
    .needOne = "missing argument: fn requires 1 argument",
    .needTwo = "missing argument: fn requires 2 arguments",
    .needTwoPlus = "missing argument: fn requires 2+ arguments",
    .needThree = "missing argument: fn requires 3 arguments",
    .needTwoOld = "missing argument: fn requires 2 argument2",
    .wrongCount = "wrong number of arguments",
    // The output statements' own errors.
    .invalidFormat = "invalid format string",
    .invalidAssert = "invalid assert condition",
    // Fatal reports.
    .outOfSpace = "out of space",
    .stackOutOfMemory = "NUMR stack out of memory",
    .symtabOverflow = "symbol table overflow",
    .outOfMemory = "Out of memory",
    // Internal errors.
    .freeBadNode = "free bad node %c",
    .badNode = "bad node %d",
    .badBuiltin = "bad builtin %d",
};

namespace {

// Every error line starts here: flushed output first, so that the report
// follows everything printed before it.
void writePrefix() {
    std::fflush(stdout);
    std::fputs("ZOLT ERROR: ", stderr);
}

}  // namespace

std::string printableText(std::string_view bytes) {
    static constexpr char hexDigits[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(bytes.size());
    for (char ch : bytes) {
        auto b = static_cast<unsigned char>(ch);
        if (b >= 32 && b < 127) {
            shown += ch;
        } else {
            shown += "\\x";
            shown += hexDigits[b >> 4];
            shown += hexDigits[b & 15];
        }
    }
    return shown;
}

void reportError(const char* format, ...) {
    writePrefix();
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stderr, format, ap);
    va_end(ap);
    // The token last read locates the error, unless it was the newline that
    // ended the line (every error raised while a line is evaluated).
    if (settings.tokenText.empty() || settings.tokenText[0] != '\n')
        std::fprintf(stderr, " at symbol '%s'", printableText(settings.tokenText).c_str());
    if (settings.inputMode != inputKind::interactive)
        std::fprintf(stderr, " on line %d", settings.lineNumber - 1);
    std::fputc('\n', stderr);
}

void flagError(const char* message) {
    if (message != nullptr) reportError("%s", message);
    settings.errorFlag = 1;
}

NUMR* evalError(const char* message) {
    flagError(message);
    return nrTemp();
}

NUMR* argError(const char* message) {
    writePrefix();
    if (message) {
        std::fputs(message, stderr);
        std::fputc('\n', stderr);
    }
    return emptyValue;
}

void plainError(const char* message) {
    argError(message);
}

void fatalError(const char* message) {
    std::fflush(stdout);
    std::fprintf(stderr, "FATAL ERROR: %s\n", message);
    FUZZ_FATAL();  // fuzz build: back to the harness
    std::exit(1);
}

void internalError(const char* format, int value) {
    std::fputs("internal error: ", stdout);
    std::printf(format, value);
    std::fputc('\n', stdout);
}

void* checkedAlloc(std::size_t bytes, const char* message) {
    void* p = bytes <= PTRDIFF_MAX ? std::malloc(bytes != 0 ? bytes : 1) : nullptr;
    if (p == nullptr) fatalError(message);
    return p;
}

void* checkedRealloc(void* p, std::size_t bytes, const char* message) {
    void* grown = bytes <= PTRDIFF_MAX ? std::realloc(p, bytes != 0 ? bytes : 1) : nullptr;
    if (grown == nullptr) fatalError(message);
    return grown;
}

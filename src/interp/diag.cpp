// Diagnostics: the common error report, the argument report of the built-ins
// and the interpreter's fatal report. A failed write to standard error is
// ignored; there is nowhere left to report it.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "digits/fuzzhooks.h"
#include "interp/interp.h"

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
    std::fflush(stdout);  // keep the report after what was printed before it
    std::fputs("ZOLT ERROR: ", stderr);
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stderr, format, ap);
    va_end(ap);
    // The token last read locates the error, unless it was the newline that
    // ended the line (every error raised while a line is evaluated).
    if (tokenText.empty() || tokenText[0] != '\n')
        std::fprintf(stderr, " at symbol '%s'", printableText(tokenText).c_str());
    if (inputMode != interactive) std::fprintf(stderr, " on line %d", lineNumber - 1);
    std::fputc('\n', stderr);
}

NUMR* argError(const char* message) {
    std::fflush(stdout);
    std::fputs("ZOLT ERROR: ", stderr);
    if (message) {
        std::fputs(message, stderr);
        std::fputc('\n', stderr);
    }
    return emptyValue;
}

void fatalError(const char* message) {
    std::fflush(stdout);
    std::fprintf(stderr, "FATAL ERROR: %s\n", message);
    FUZZ_FATAL();  // fuzz build: back to the harness
    std::exit(1);
}

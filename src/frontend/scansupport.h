// What the scanner's actions call: literal conversion and text-mode reading.
// Kept out of the generated scanner so that it compiles with every warning.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

#include "numbers/numr.h"

// ---- Keywords (keywords.cpp) --------------------------------------------------

// What a keyword scans as: its token (0 for quit, the end of input), the
// value the token carries (a built-in's id, CMP's 1 to 6, else 0), and +1
// when it opens a block, -1 when it closes one.
struct keywordMatch {
    int token;
    int value;
    int block;
};
// True, with the match, when the whole text is a keyword.
bool findKeyword(std::string_view text, keywordMatch* match);

// ---- Literals (literals.cpp) ---------------------------------------------------

// A new number object holding the literal; the text is the digits alone,
// without the 0x or 0b prefix.
NUMR* decimalLiteral(const char* digits, std::size_t length);
NUMR* hexLiteral(const char* digits);
NUMR* binaryLiteral(const char* bits, std::size_t length);

// A new NUL-terminated copy of the text between the quotes; the cooked form
// has its escape sequences replaced. Allocation failure is fatal.
char* rawString(const char* text, std::size_t length);
char* cookedString(const char* text, std::size_t length);
// A new copy of the whole text (the HELPWORD token).
char* copyText(const char* text, std::size_t length);

// The value of the digits of a _debugN word, capped at the largest int.
int debugValue(const char* digits);
// Newlines in a matched token, for the line counter.
int countNewlines(const char* text, std::size_t length);

// ---- Text-mode input (textinput.cpp) -------------------------------------------

// Fills buf with at most max bytes of in and returns how many, 0 at end of
// input, -1 on a read error. A terminal is read up to and including a line
// feed; other input in interactive mode as much as one read gives (a pipe:
// what it holds, so a line as soon as it arrives); anything else in one
// block. A carriage return directly before a line feed is dropped, also when
// the line feed comes with the next read.
int readText(std::FILE* in, bool terminal, char* buf, int max);

// The words of the language: the keywords the scanner finds by a lookup in
// its name rule (the built-ins' words come from the built-in table), and the
// listing of every word for the shell.
#include <algorithm>
#include <string_view>

#include "frontend/frontend.h"
#include "frontend/scansupport.h"
#include "parser.hpp"

namespace {

// Maps a word to what the scanner needs for it, and lists the same words by index for the shell.
// Lookup takes two stages: a binary search of the sorted keyword table here, then the built-in
// table if that finds nothing. The listing joins the two tables in the same order, so a row added
// to either shows up in both lookup and listing.
struct languageKeyword {
    const char* word;
    int token;     // 0: end of input (quit)
    int value;     // CMP's value, else 0
    // if, do and repeat carry +1 and fi, done and until -1, so each pair cancels out; else, then,
    // for and while leave the depth alone.
    int block;     // +1 opens a block, -1 closes one
    // Read only by keywordAt; findKeyword does not pass it on.
    bool command;  // a shell command word
};

// Sorted by word, for the binary search.
constexpr languageKeyword keywordTable[] = {
    {"and", AND, 0, 0, false},        {"band", BAND, 0, 0, false},
    {"bor", BOR, 0, 0, false},        {"breakif", BREAKIF, 0, 0, false},
    {"bxor", BXOR, 0, 0, false},      {"chdir", CHDIR, 0, 0, true},
    {"define", DEFINE, 0, 0, false},  {"div", DIV, 0, 0, false},
    {"do", DO, 0, +1, false},         {"done", DONE, 0, -1, false},
    {"else", ELSE, 0, 0, false},      {"eq", CMP, 4, 0, false},
    {"false", FALSE, 0, 0, false},    {"fi", FI, 0, -1, false},
    {"for", FOR, 0, 0, false},        {"ge", CMP, 5, 0, false},
    {"getcwd", GETCWD, 0, 0, true},   {"gt", CMP, 1, 0, false},
    {"help", HELP, 0, 0, true},       {"if", IF, 0, +1, false},
    {"in", IN, 0, 0, false},          {"le", CMP, 6, 0, false},
    {"load", LOAD, 0, 0, true},       {"lt", CMP, 2, 0, false},
    {"mod", MOD, 0, 0, false},        {"ne", CMP, 3, 0, false},
    {"not", NOT, 0, 0, false},        {"off", OFF, 0, 0, false},
    {"on", ON, 0, 0, false},          {"or", OR, 0, 0, false},
    {"prompt", PROMPT, 0, 0, true},   {"quit", 0, 0, 0, true},
    {"repeat", REPEAT, 0, +1, false}, {"restore", RESTORE, 0, 0, true},
    {"save", SAVE, 0, 0, true},       {"setsep", SETSEP, 0, 0, true},
    {"shl", SHL, 0, 0, false},        {"showhex", SHOWHEX, 0, 0, true},
    {"shr", SHR, 0, 0, false},        {"start", START, 0, 0, false},
    {"system", SYSTEM, 0, 0, true},   {"then", THEN, 0, 0, false},
    {"true", TRUE, 0, 0, false},      {"until", UNTIL, 0, -1, false},
    {"verbose", VERBOSE, 0, 0, true}, {"version", VERSION, 0, 0, true},
    {"while", WHILE, 0, 0, false},    {"xor", XOR, 0, 0, false},
};
constexpr int keywordTableSize = sizeof keywordTable / sizeof keywordTable[0];

// The comparison is strict, so a repeated word fails as well as a misplaced one. The string_view
// wrapping compares the characters; bare const char* operands would compare addresses.
constexpr bool sortedByWord() {
    for (int i = 1; i < keywordTableSize; ++i)
        if (!(std::string_view(keywordTable[i - 1].word) < std::string_view(keywordTable[i].word)))
            return false;
    return true;
}
static_assert(sortedByWord(), "the keywords in byte order, each once");

const languageKeyword* findLanguageKeyword(std::string_view text) {
    const languageKeyword* end = keywordTable + keywordTableSize;
    // Finds the first row not less than text, which may be a longer word: "don" lands on "done",
    // and a text after "xor" on end. Hence both tests below, end first because it must not be
    // dereferenced.
    const languageKeyword* k = std::lower_bound(
        keywordTable, end, text,
        [](const languageKeyword& row, std::string_view t) { return row.word < t; });
    return k != end && text == k->word ? k : nullptr;
}

}  // namespace

// The result must be read from the return value, not from the token, since quit matches with token
// 0. When nothing matches, *match is left unwritten.
bool findKeyword(std::string_view text, keywordMatch* match) {
    if (const languageKeyword* k = findLanguageKeyword(text)) {
        *match = {k->token, k->value, k->block};
        return true;
    }
    // Reached only when the keyword table has no such word, so a language keyword hides a built-in
    // spelled the same.
    if (const builtinRow* b = findBuiltin(text)) {
        *match = {b->form == formCall ? FUNC : PFUNC, b->id, 0};
        return true;
    }
    return false;
}

int keywordCount() {
    return keywordTableSize + builtinTableSize();
}

// Indexes past the keyword rows are shifted down: with 48 rows, i = 48 gives builtinAt(0). The
// range of i is not checked here, so callers stay within 0 to keywordCount() - 1.
keywordName keywordAt(int i) {
    if (i < keywordTableSize) return {keywordTable[i].word, false, keywordTable[i].command};
    return {builtinAt(i - keywordTableSize).keyword, true, false};
}

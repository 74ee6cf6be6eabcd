// The help command: one table of keyword and text pairs, listed by keyword,
// by prefix, or whole.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/shell.h"

namespace {

// Answers help requests from the static table helptab, and separately builds the sorted word list
// that completion draws on. helpTopic is the dispatcher: it sends a request to the keyword
// listing, to a dump of the whole table or to a prefix search, and the last two print each hit
// through helpEntry, which wraps the text. The order of helptab is shared state: helpKeywords
// sorts it in place, so later dumps and prefix searches print in a different order than before.
// languageWords doesn't read helptab but takes its words from keywordCount and keywordAt.
struct helprow {
    const char* keyword;
    // Null only in the terminating row. Loops test the keyword first and stop there, because
    // helpEntry reads through this pointer without a check.
    const char* text;
};

// Keywords repeat where one word has several forms (for, assert). The first
// keyword listing sorts the rows in place, so from then on "all" and prefix
// help come in keyword order; the empty keyword ends the table.
helprow helptab[] = {
    {"binomial", "`binomial(n,k)` returns the value of nCk n choose k."},
    {"bitlen", "`bitlen(X)` returns the bit length of the integer X."},
    {"bytelen", "`bytelen(X)` returns the length of the integer X in bytes."},
    {"cbrt", "`cbrt(X)` returns the truncated integer cube root of X."},
    {"compl", "`compl(X,n)` returns the bitwise complement of the rightmost n bits of X."},
    {"factorial", "`factorial(n)` returns the value of n!."},
    {"fillbytes", "`fillbytes(n,b)` returns an integer of n bytes each set to b mod 256."},
    {"gcd", "`gcd(X,Y,Z,...)` returns the greatest common divisor of X,Y,Z..."},
    {"genprime", "`genprime(n)` returns a random prime p of length exactly n bits."},
    {"getbit", "`getbit(X,n)` returns the value 0 or 1 of bit n of X."},
    {"getbyte", "`getbyte(X,n)` returns the value of byte n of X."},
    {"iif", "`iif(B,X,Y)` returns X if B is true, otherwise Y (both X and Y are evaluated)."},
    {"isprime", "`isprime(X)` returns true if X is prime, otherwise false."},
    {"jacobi",
     "`jacobi(X,M)` returns the Jacobi symbol (X|M) in {0,1,2} where 2 implies the usual -1."},
    {"max", "`max(X,Y,Z,...)` returns the maximum of X,Y,Z..."},
    {"min", "`min(X,Y,Z,...)` returns the minimum of X,Y,Z..."},
    {"modexp", "`modexp(X,Y,M)` returns X raised to the power Y modulo M."},
    {"modinv", "`modinv(X,M)` returns the inverse of X modulo M."},
    {"modmul", "`modmul(X,Y,M)` returns X multiplied by Y modulo M."},
    {"modpowof2", "`modpowof2(X,n)` returns X with all bits cleared at positions n and above."},
    {"permutations", "`permutations(n,k)` returns the value of nPk n permute k."},
    {"pow", "`pow(X,n)` returns X raised to the power n."},
    {"prime", "`prime(n)` returns the n'th prime number, n < 10000."},
    {"randbits", "`randbits(n)` returns a random integer r of length at most n bits."},
    {"random", "`random(M)` returns an integer generated at random from [0, M-1]."},
    {"revbytes",
     "`revbytes(X,[n])` returns X as an n-byte integer with its byte order reversed. If omitted, "
     "default `n` is `bytelen(X)`."},
    {"setbit",
     "`setbit(X,n,b)` returns X with bit n set to 0 if b is zero, or set to 1 otherwise."},
    {"setbyte", "`setbyte(X,n,b)` returns X with byte n set to b mod 256."},
    {"sha1", "`sha1(X,n)` returns the SHA-1 hash of the rightmost n bits of X."},
    {"sha256", "`sha256(X,n)` returns the SHA-256 hash of the rightmost n bits of X."},
    {"sqrt", "`sqrt(X)` returns the truncated integer square root of X."},
    {"square", "`square(X)` returns the square of X (=X*X)."},
    {"div",
     "the integer division operator: `X div Y` computes the quotient of X divided by Y. A synonym "
     "for `X / Y`."},
    {"mod",
     "the modulus operator: `X mod Y` computes the remainder of X divided by Y. A synonym for `X % "
     "Y`."},
    {"shl",
     "the left shift operator: `X shl n` computes the bitwise left shift of X by n bits. A synonym "
     "for `X << n`."},
    {"shr",
     "the right shift operator: `X shr n` computes the bitwise right shift of X by n bits. A "
     "synonym for `X >> n`."},
    {"band",
     "the bitwise AND operator: `X band Y` computes the bitwise AND of X and Y. A synonym for `X & "
     "Y`."},
    {"bxor",
     "the bitwise XOR operator: `X bxor Y` computes the bitwise XOR of X and Y. A synonym for `X ^ "
     "Y`."},
    {"bor",
     "the bitwise OR operator: `X bor Y` computes the bitwise OR of X and Y. A synonym for `X | "
     "Y`."},
    {"not", "the logical NOT operator: `not A` returns true if A is false, or false if A is true."},
    {"and",
     "the logical AND operator: `A and B` returns true only if both A and B are true. A synonym "
     "for `A && B`."},
    {"or",
     "the logical OR operator: `A or B` returns true if either A or B is true. A synonym for `A || "
     "B`."},
    {"xor",
     "the logical XOR operator: `A xor B` returns true if either A or B is true, but not both."},
    {"define", "`define F(X,Y,...) = <stmts>` defines the function F() with parameters X,Y,..."},
    {"if", "`if (X) then <stmts> fi` executes the statements in <stmts> only if X is true."},
    {"then", "part of an if-then-else statement (see `if`, `else` and `fi`)."},
    {"else",
     "`if (X) then <stmts1> else <stmts2> fi` executes <stmts1> if X is true otherwise executes "
     "<stmts2>."},
    {"fi", "closes an if-then-else statement (see `if` and `else`)."},
    {"for",
     "`for X in (M,N,...,W) do <stmts> done` loops through <stmts> for each X in the list "
     "M,N,...,W."},
    {"for", "`for X in (M..N) do <stmts> done` loops through <stmts> for X in the range M to N."},
    {"for",
     "`for X in (M..N) do <stmts> breakif Y done` loops through <stmts> for X in the range M to N "
     "stopping if Y is true."},
    {"while", "`while (X) do <stmts> done` loops through <stmts> while X is true."},
    {"repeat", "`repeat <stmts> until (X)` loops through <stmts> until X is true."},
    {"until", "part of repeat-until statement (see `repeat`)."},
    {"breakif", "optional part of for-do-done statement (see `for`)."},
    {"assert", "`assert(T)` aborts the program if T is false, otherwise does nothing."},
    {"assert",
     "`assert(T, \"message\")` displays `message` and aborts the program if T is false, otherwise "
     "does nothing."},
    {"exit", "`exit(X)` terminates the program and returns exit code X to the system."},
    {"quit", "`quit` terminates the program."},
    {"load", "`load \"filename\"` loads and runs the script file `filename`."},
    {"save",
     "`save` saves all current variables for later use. `save \"filename\"` saves to a named "
     "file."},
    {"restore",
     "`restore` restores previously saved variables. `restore \"filename\"` restores from a named "
     "file."},
    {"system", "`system \"string\"` passes `string` to be executed by the command processor."},
    {"getcwd", "`getcwd` displays the name of the current working directory."},
    {"chdir", "`chdir \"path\"` changes the current directory to that specified in `path`."},
    {"help",
     "`help \"keyword\"` outputs help about `keyword`. `help \"all\"` lists help on them all."},
    {"version", "`version` outputs information about the current version of the program."},
    {"prompt",
     "`prompt \"string\"` sets the interactive prompt to `string`. The default prompt is \"> \"."},
    {"verbose",
     "`verbose off` turns off the default display of the result after typing a statement in "
     "interactive mode. `verbose on` turns it back on."},
    {"showhex",
     "`showhex on` displays \"verbose\" results in hexadecimal format. `showhex off` reverts to "
     "the default decimal format."},
    {"print", "`print(S,T,...)` outputs the numbers or strings in the list S,T,..."},
    {"println",
     "`println(S,T,...)` outputs the numbers or strings in the list S,T,... followed by a "
     "newline."},
    {"printf",
     "`printf(\"format\",S,T,...)` outputs a formatted string according to `format` with arguments "
     "S,T,..."},
    {"puts", "`puts X` outputs the number or string X + newline. Shorthand: ?X"},
    {"puthex", "`puthex X` outputs X in hexadecimal format + newline. Shorthand: !X"},
    {"putbin", "`putbin X` outputs X in binary (bit) format + newline. Shorthand: `X (backtick)"},
    {"putbool", "`putbool X` outputs X in boolean format + newline. Shorthand: ??X"},
    {"hex", "`hex(X)` formats the value of X in hexadecimal format in a print()/println() list."},
    {"bin", "`bin(X)` formats the value of X in bit format in a print()/println() list."},
    {"bool", "`bool(X)` formats the value of X in boolean format in a print()/println() list."},
    {"", nullptr},
};

// The rows before the terminator.
std::size_t helpCount(const helprow* tab) {
    // The scan has no other bound than the empty keyword, so that row must stay last in whatever
    // table is passed. It isn't counted, which lets callers sort the first n rows without moving
    // it.
    std::size_t n = 0;
    while (tab[n].keyword[0] != '\0') n++;
    return n;
}

// Byte order of keywords, as strcmp gives it (unsigned bytes), as -1, 0 or 1.
int helpCompare(const helprow& row1, const helprow& row2) {
    // strcmp promises only the sign of its result, so the next line reduces it: a result of 7
    // gives 1 - 0 = 1, and -7 gives 0 - 1 = -1.
    int c = std::strcmp(row1.keyword, row2.keyword);
    return (c > 0) - (c < 0);
}

// Sorts rows [0, n); the stable sort keeps the several rows of one keyword in
// the order written, which reads best.
void helpSort(helprow* tab, std::size_t n) {
    // n must leave out the terminator: an empty keyword sorts before every other, and at the front
    // it would end each scan of the table at once. Comparing with < 0 makes rows of the same
    // keyword equivalent, so stability decides their order.
    std::stable_sort(tab, tab + n,
                     [](const helprow& a, const helprow& b) { return helpCompare(a, b) < 0; });
}

// Text lines of an entry start with two blanks and are filled greedily: a
// word that would end beyond this column moves to the next line. The column
// counter starts beyond it, so the first word always opens a fresh line.
constexpr std::size_t wrapColumn = 77;
constexpr std::size_t startColumn = 79;

// Used both for splitting help text into words and for skipping blanks before a topic. Line breaks
// count as blanks, so a newline inside a help text only separates words and doesn't show in the
// output.
bool isHelpBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The keyword line, then the text's words filled into lines, each word
// followed by one blank (the last of a line too).
void helpEntry(const helprow& row) {
    std::printf("%s:\n", row.keyword);
    // Counts the characters already on the current line, indent and trailing blank included.
    // Starting at 79 makes the test below true for a word of any length, so the indent is written
    // in one place only.
    std::size_t column = startColumn;
    bool first = true;
    const char* p = row.text;
    for (;;) {
        while (isHelpBlank(*p)) p++;
        // Checked after the blanks are skipped, so trailing blanks in a text don't produce an
        // empty word.
        if (*p == '\0') break;
        const char* word = p;
        while (*p != '\0' && !isHelpBlank(*p)) p++;
        std::size_t len = static_cast<std::size_t>(p - word);
        // A word may end exactly at column 77: with 70 columns used, 7 letters stay and 8 move
        // down. The blank after it isn't counted in the test. A word longer than 75 gets a line to
        // itself and runs past the limit, since words are never split.
        if (len + column > wrapColumn) {
            // The keyword line has already ended with a newline, so another one before the first
            // word would leave an empty line under the keyword.
            if (!first) std::fputs("\n", stdout);
            first = false;
            std::fputs("  ", stdout);
            column = 2;
        }
        // The word is a slice of the row's text with no terminator of its own, hence the explicit
        // length.
        std::fwrite(word, 1, len, stdout);
        std::fputs(" ", stdout);
        // For the pow entry, the 10 characters of its first word take column from 2 to 13, and
        // "returns" then takes it to 21.
        column += len + 1;
    }
    std::fputs("\n", stdout);
}

// Prints in the table's current order: as written above until helpKeywords has run once, by
// keyword afterwards.
void helpAll() {
    for (std::size_t i = 0; helptab[i].keyword[0] != '\0'; i++) helpEntry(helptab[i]);
    std::fputs("\n", stdout);
}

// Every entry in keyword order, from a sorted copy: helptab keeps its order.
void helpAllSorted() {
    std::size_t n = helpCount(helptab);
    // Room for n rows and the terminator. Only the row structs are copied. Their strings are still
    // the literals of helptab, so freeing the array releases everything that was allocated here.
    auto* copy =
        static_cast<helprow*>(checkedAlloc((n + 1) * sizeof(helprow), messages.outOfSpace));
    std::copy(helptab, helptab + n + 1, copy);
    helpSort(copy, n);
    for (std::size_t i = 0; i < n; i++) helpEntry(copy[i]);
    std::fputs("\n", stdout);
    std::free(copy);
}

// The entries whose keyword begins with word, in the table's current order;
// returns how many.
int helpPrefix(const char* word) {
    // A length of 0 matches every row, so an empty word prints the whole table.
    std::size_t len = std::strlen(word);
    int count = 0;
    for (std::size_t i = 0; helptab[i].keyword[0] != '\0'; i++) {
        // The comparison ends at the end of a shorter keyword, so a keyword matches only if it is
        // at least as long as word. "mod" finds mod, modexp, modinv, modmul and modpowof2.
        if (std::strncmp(helptab[i].keyword, word, len) == 0) {
            helpEntry(helptab[i]);
            count++;
        }
    }
    // The closing blank line appears only after a hit. With none, nothing has been printed and
    // helpTopic writes its own message.
    if (count > 0) std::fputs("\n", stdout);
    return count;
}

}  // namespace

// Builds a fresh list on each call, sorted by name and with each name once. A row added to helptab
// does not add a word here.
std::vector<languageWord> languageWords() {
    std::vector<languageWord> words;
    for (int i = 0; i < keywordCount(); i++) {
        keywordName k = keywordAt(i);
        // The command flag wins over the function flag. This matters to completion, which offers
        // commands only as the first word of a line and appends an opening parenthesis to
        // functions.
        int kind = k.isCommand ? wordCommand : k.isFunction ? wordFunction : wordKeyword;
        words.push_back({k.word, kind});
    }
    std::sort(words.begin(), words.end(),
              [](const languageWord& a, const languageWord& b) { return a.name < b.name; });
    // unique drops only neighbouring equals, so it depends on the sort by the same name just
    // before it.
    words.erase(
        std::unique(words.begin(), words.end(),
                    [](const languageWord& a, const languageWord& b) { return a.name == b.name; }),
        words.end());
    return words;
}

void helpKeywords() {
    std::size_t n = helpCount(helptab);
    // Needed for the listing itself, not just for its looks: the duplicate check below compares
    // only with the preceding keyword. The new order stays in helptab after the return.
    helpSort(helptab, n);
    std::size_t column = startColumn;
    // No row before the terminator has an empty keyword, so the first one is never taken for a
    // repeat.
    const char* previous = "";
    for (std::size_t i = 0; i < n; i++) {
        const char* keyword = helptab[i].keyword;
        if (std::strcmp(keyword, previous) == 0) continue;
        std::size_t len = std::strlen(keyword);
        if (len + column > wrapColumn) {
            // This also runs before the first keyword, so the list is set off by an empty line
            // when the header above has ended its own line.
            std::fputs("\n  ", stdout);
            column = 2;
        }
        std::printf("%s ", keyword);
        // After the sort the list opens with "and", taking column from 2 to 6, then "assert" takes
        // it to 13. The second assert row is skipped and leaves column alone.
        column += len + 1;
        previous = keyword;
    }
    std::fputs("\n", stdout);
}

// Null asks for the keyword listing. A word that is empty or all blanks is a different case: it
// reaches helpPrefix with length 0 and prints every entry.
void helpTopic(const char* word) {
    if (word == nullptr) {
        std::fputs("Type  help <keyword> for specific help on a <keyword>.\nKeywords are:\n",
                   stdout);
        helpKeywords();
        std::fputs("\n", stdout);
        return;
    }
    while (isHelpBlank(*word)) word++;
    // Both special words must match in full, so "al" is treated as an ordinary prefix. Only
    // leading blanks have been skipped, and a trailing one would be part of the comparison.
    if (std::strcmp(word, "alls") == 0) {
        helpAllSorted();
    } else if (std::strcmp(word, "all") == 0) {
        helpAll();
    } else if (helpPrefix(word) == 0) {
        std::printf("Sorry, there is no help available for `%s`\n", word);
    }
}

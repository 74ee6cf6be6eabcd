// The interpreter: syntax trees, temporary numbers, the symbol table, the
// evaluator, the built-in functions and the output statements, with the
// process-wide settings and the diagnostics that the shell, the front end
// and the interpreter share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "numbers/numr.h"

// ---- Settings (state.cpp) ----------------------------------------------------
// Process-wide plain values, read and written by every layer above numbers.

// How the input is read: with prompts from a terminal or a pipe, as a script
// (silently, a last line without a newline still ending), or as the
// statement list of the command line.
enum class inputKind : int { interactive = 0, script = 1, statement = 2 };

struct processSettings {
    inputKind inputMode = inputKind::interactive;
    int verbose = 1;                  // display each top-level line's value
    int showhex = 0;                  // display values in hexadecimal
    const char* promptText = "> ";    // not owned
    const char* itemSeparator = " ";  // not owned
    int debugLevel = 0;               // set by the scanner's _debug word
    int stopRequest = 0;              // raised by exit and a failed assert
    std::uint32_t exitStatus = 0;     // stored by exit
    int errorFlag = 0;                // set by evaluation errors
    // Scanner state that the error report reads: the text of the token last
    // matched (empty at end of input; it may hold NUL bytes) and the line
    // counter. The scanner keeps them up to date.
    std::string_view tokenText = "";
    int lineNumber = 1;
};
extern processSettings settings;

// ---- Diagnostics (diag.cpp) --------------------------------------------------
// Every message text of the interpreter and the layers above it that one of
// the report routines below writes, grouped by the report that writes it.
// The table (diag.cpp) is the one place where a text is spelled.

struct messageTable {
    // Evaluation errors: the common report, and the error flag set
    // (evalError, flagError).
    const char* divideByZero;
    const char* negativeResult;
    const char* shiftOutOfRange;
    const char* argumentOutOfRange;
    const char* recursionTooDeep;
    const char* interrupted;  // Ctrl-C during a statement
    // Input and call errors: the common report alone (reportError).
    const char* unexpectedCharacter;  // format: the byte as printableText shows it
    const char* outOfRange;
    const char* undefinedFunction;
    const char* tooFewArgs;      // format: the function's name
    const char* noSpaceForCall;  // format: the function's name
    const char* nullEval;
    const char* unableToLoad;
    const char* cannotRestore;  // format: the file name
    // Argument counts of the built-ins (argError).
    const char* tooMany;
    const char* needOne;
    const char* needTwo;
    const char* needTwoPlus;
    const char* needThree;
    const char* needTwoOld;  // the combinatorial rows' "argument2", kept as users know it
    const char* wrongCount;
    // The output statements' own errors: the prefix and the text (plainError).
    const char* invalidFormat;
    const char* invalidAssert;
    // Fatal reports (fatalError, checkedAlloc).
    const char* outOfSpace;
    const char* stackOutOfMemory;
    const char* symtabOverflow;
    const char* outOfMemory;
    // Internal errors, on standard output (internalError); each takes the
    // kind or id it met.
    const char* freeBadNode;
    const char* badNode;
    const char* badBuiltin;
};
extern const messageTable messages;

// "ZOLT ERROR: ", the message, " at symbol '%s'" unless the last token was a
// newline, " on line %d" (lineNumber - 1) outside interactive mode, "\n"; all
// on standard error. Does not set errorFlag. The format is always one of
// ours; user text only ever comes in as an argument. The token is shown
// through printableText.
void reportError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// An evaluation error: the common report with the message (none when it is
// null: the error was reported already) and errorFlag set. flagError is for
// an operation whose value is already a zero of its own; evalError yields a
// new zero temporary. These two are the only writers of errorFlag's 1.
void flagError(const char* message);
NUMR* evalError(const char* message);
// Input bytes as a report shows them: printable ASCII (32 to 126) as it is,
// every other byte as \xNN with two lower-case hex digits, so that a stray
// control byte cannot act on the user's terminal.
std::string printableText(std::string_view bytes);
// "ZOLT ERROR: " and the message (if any) and "\n"; yields the empty value.
NUMR* argError(const char* message);
// "ZOLT ERROR: ", the message and "\n", without the location suffixes.
void plainError(const char* message);
// "FATAL ERROR: %s\n" on standard error, exit status 1.
[[noreturn]] void fatalError(const char* message);
// "internal error: ", the format filled with value, "\n" on standard output:
// a tree or an id that no parser builds. The program goes on.
void internalError(const char* format, int value);
// malloc and realloc of bytes (at least one), where failure is fatal with
// message; a size no object can have fails the same way.
void* checkedAlloc(std::size_t bytes, const char* message);
void* checkedRealloc(void* p, std::size_t bytes, const char* message);

// ---- Standard output's failures (outcheck.cpp) ------------------------------

// True once a write to standard output has failed; the first time, after
// "zolt: standard output: " and the system's reason on standard error.
bool outputFailed();
// The end of a top-level line's output, for the statement loop and for the
// lines it never sees (a definition, a skipped line): in interactive mode the
// output is flushed, so that a coprocess or a pipe reader has it before the
// next line is read; then as outputFailed.
bool lineOutputFailed();
// The end of output at program exit: flushes and closes standard output and
// returns status, or 1 when any write to standard output failed (reported
// as by outputFailed, once).
int closeOutput(int status);

// ---- Syntax tree (tree.cpp) --------------------------------------------------
// Every node starts with its kind, one ASCII character. The kind fixes the
// layout; every layout derives from the two-operand node, so any node is
// reached through a node* and cast to its layout by kind.

enum nodeKind : int {
    kindAdd = '+',
    kindSub = '-',
    kindMul = '*',
    kindDiv = '/',
    kindMod = '%',
    kindShl = '<',
    kindShr = '>',
    kindBand = '&',
    kindBxor = '^',
    kindBor = '|',
    kindGreater = '1',  // the comparisons are '0' + the scanner's CMP value
    kindLess = '2',
    kindUnequal = '3',
    kindEqual = '4',
    kindGreaterEq = '5',
    kindLessEq = '6',
    kindAnd = 'a',
    kindOr = 'o',
    kindXor = 'x',
    kindNot = 'n',
    kindIncr = 'i',
    kindDecr = 'd',
    kindList = 'L',
    kindNumber = 'K',
    kindString = 's',
    kindRef = 'N',
    kindSet = '=',
    kindCall = 'C',
    kindBuiltin = 'F',  // ids below 128
    kindOutput = 'f',   // ids 128 to 255
    kindWrapper = 'z',  // ids 256 and up
    kindIf = 'I',
    kindWhile = 'W',
    kindRepeat = 'R',
    kindRange = 'G',
    kindForList = 'Q',
};

// Which fields of a kind's layout are children, in order.
enum childLayout {
    childrenNone,      // 'K' 's' 'N': leaves
    childrenOperands,  // left, right
    childrenOperand,   // left
    childrenValue,     // setnode: value
    childrenArgs,      // callnode, builtinnode: args
    childrenFlow,      // flownode: cond, body, elsebody
    childrenLoop,      // loopnode: from, to, body, breakif
};

// What the tree routines and the statement loop know of a kind: its
// children, the word its dump line begins with, and whether a top-level
// line of that kind shows no value.
struct kindInfo {
    int kind;
    childLayout children;
    const char* label;
    bool silent;
};
// The kind's row, or null for a character that is no kind.
const kindInfo* findKind(int kind);

struct symbol;
struct node {
    int nodetype;
    node* left = nullptr;   // two-operand and one-operand kinds, 'L'
    node* right = nullptr;  // two-operand kinds, 'L'; empty for 'n' 'i' 'd'
};
struct numnode : node {  // 'K'
    NUMR* number;        // owned
};
struct strnode : node {  // 's'
    char* text;          // owned
};
struct refnode : node {  // 'N'
    symbol* sym;
};
struct setnode : node {  // '='
    symbol* sym;
    node* value;
};
struct callnode : node {  // 'C'
    node* args;
    symbol* sym;
};
struct builtinnode : node {  // 'F' (id < 128), 'f' (128..255), 'z' (256 and up)
    node* args;
    int fnid;
};
struct flownode : node {  // 'I', 'W', 'R'
    node* cond;
    node* body;
    node* elsebody;
};
struct loopnode : node {  // 'G', 'Q'
    symbol* var;
    node* from;
    node* to;
    node* body;
    node* breakif;
};
struct paramcell {
    symbol* sym;
    paramcell* next;
};

// The next element of a list (argument, value or statement list: 'L' cells
// nesting to the right, the last element standing alone) and the rest of it
// in *rest, null after the last element. *rest must not be null.
inline node* takeListItem(node** rest) {
    node* cell = *rest;
    if (cell->nodetype == kindList) {
        *rest = cell->right;
        return cell->left;
    }
    *rest = nullptr;
    return cell;
}

// Constructors: the kind, then the fields in layout order. Allocation
// failure is fatal ("out of space").
node* newNode(int kind, node* left, node* right);
node* newNumNode(std::uint32_t v);   // 'K' with a new number holding v
node* newNumNodeFrom(NUMR* number);  // 'K' taking over a literal's number
node* newStrNode(char* text);        // 's' taking over the text
node* newRefNode(symbol* sym);
node* newSetNode(symbol* sym, node* value);
node* newCallNode(node* args, symbol* sym);
node* newBuiltinNode(node* args, int fnid);  // kind from the id
node* newFlowNode(int kind, node* cond, node* body, node* elsebody);
node* newLoopNode(int kind, symbol* var, node* from, node* to, node* body, node* breakif);
paramcell* newParamCell(symbol* sym, paramcell* next);

// Frees a tree and everything it owns; iterative, so any depth is safe.
void freeTree(node* n);
void freeParams(paramcell* p);
// Debug print of a tree, two spaces of indentation per level.
void dumpTree(node* n, int level);

// ---- Temporary numbers (nrstack.cpp) -----------------------------------------

NUMR* nrTemp();                      // a new zero, owned by the stack
NUMR* nrTempSmall(std::uint32_t v);  // a new v, owned by the stack
int nrstackDepth();
void nrstackRelease(int depth);  // release the newest down to depth
// Releases down to depth like nrstackRelease, except that x, when it is one
// of the released temporaries, survives as the newest one (the depth is then
// depth + 1). Returns 1 when x was kept, 0 when it was not a temporary above
// depth (and is left alone). Lets a call or a loop hand back its value
// without holding every temporary it made.
int nrstackReleaseKeeping(int depth, NUMR* x);
// True when x is the newest temporary and was made at or above depth (after
// nrstackDepth() gave depth): the stack's own object, which nothing but the
// evaluation that made it has seen.
bool nrstackIsNewest(int depth, const NUMR* x);
void nrstackDump();
// Gives back the objects kept for reuse (the stack must be empty), so that
// the fuzz harness starts every input from nothing.
void nrstackDrain();

// ---- Symbol table (symtab.cpp) -----------------------------------------------

struct symbol {
    char* name;         // owned; empty slot when null
    NUMR* value;        // owned (rebound to an argument during a call)
    node* body;         // owned function body, or null
    paramcell* params;  // owned parameter list, or null
};

constexpr int symtabSize = 9997;
extern symbol symtab[symtabSize];

std::uint32_t symHash(const char* name);  // h = h·9 XOR (signed byte)
symbol* symLookup(const char* name);      // found or created
void symtabDump();
void symtabFreeNames();  // at exit

// ---- Save file (savefile.cpp) ------------------------------------------------

// The file that save and restore use when no name is given.
constexpr const char* defaultSaveFile = "zolt_dat.txt";

// The save file (filename null: defaultSaveFile): every symbol as name=0x…,
// then the separator and the prompt as commands, quoted so that they read
// back unchanged. Written to a temporary file beside it and renamed over it,
// so a failed save leaves the old file as it was. 0 on success; -1 after
// "name: reason" on standard error.
int saveVars(const char* filename);

// The escapes of a quoted string literal: a backslash and the letter stand
// for the byte. The scanner replaces every pair of the table; the save file
// writes the bytes that are not quotes as their pair (a quote needs none: the
// literal's quote is the kind the text does not hold).
struct escapePair {
    char letter;
    char byte;
};
inline constexpr escapePair escapeTable[] = {
    {'"', '"'},  {'\'', '\''}, {'\\', '\\'}, {'a', '\a'}, {'b', '\b'},
    {'f', '\f'}, {'n', '\n'},  {'r', '\r'},  {'t', '\t'}, {'v', '\v'},
};

// ---- Evaluator (eval.cpp) ----------------------------------------------------

extern NUMR* divScratch;  // the quotient or remainder a division drops
extern NUMR* emptyValue;  // the shared zero of statements and failures
void evalInit();          // creates divScratch, then emptyValue
void evalEnd();           // releases them

// Starts a top-level statement: clears the error flag and the state of a
// statement that ran out of stack, so that one statement's "recursion too
// deep" never cuts a later statement short.
void evalStatementStart();
NUMR* evalNode(node* n);
NUMR* callUser(node* n);
// The active user calls, for the statement loop's interrupt handler:
// activeCalls counts their binding records; unwindCalls restores the
// bindings above depth, innermost first, and drops them; forgetCalls drops
// the records and their storage without restoring (evalEnd).
std::size_t activeCalls();
void unwindCalls(std::size_t depth);
void forgetCalls();
NUMR* forRange(node* n);
NUMR* forList(node* n);

// ---- Built-in functions (builtins.cpp, numext.cpp, shabits.cpp) -------------

// The built-in ids: the value a FUNC or PFUNC token carries and a
// builtinnode keeps. Below 128 functions, 128 to 255 the output statements,
// 256 and up the format wrappers; the node kind follows from the range.
enum builtinId : int {
    builtinSqrt = 1,
    builtinCbrt = 2,
    builtinSquare = 3,
    builtinGcd = 4,
    builtinBitlen = 5,
    builtinCompl = 6,
    builtinGenprime = 7,
    builtinIsprime = 8,
    builtinMax = 9,
    builtinMin = 10,
    builtinModexp = 11,
    builtinModinv = 12,
    builtinModmul = 13,
    builtinModpowof2 = 14,
    builtinPow = 15,
    builtinPrime = 16,
    builtinJacobi = 17,
    builtinRandbits = 18,
    builtinRandom = 19,
    builtinSetbit = 20,
    builtinGetbit = 21,
    builtinIif = 22,
    builtinSha1 = 23,
    builtinSha256 = 24,
    builtinRevbytes = 25,
    builtinBytelen = 26,
    builtinGetbyte = 27,
    builtinSetbyte = 28,
    builtinFillbytes = 29,
    builtinFactorial = 30,
    builtinBinomial = 31,
    builtinPermutations = 32,
    builtinExit = 33,
    builtinPrint = 128,
    builtinPrintln = 129,
    builtinPrintf = 130,
    builtinPuts = 131,
    builtinPuthex = 132,
    builtinPutbin = 133,
    builtinPutbool = 134,
    builtinAssert = 135,
    builtinHex = 256,
    builtinBin = 257,
    builtinBool = 258,
};

// How the grammar takes a built-in's arguments: a parenthesised list after
// the keyword (the FUNC token), or the one expression that follows it (PFUNC).
enum builtinForm { formCall, formPrefix };

// The evaluated arguments of a call, first to last.
using builtinArgs = std::span<NUMR* const>;

// One row per built-in: the keyword the scanner knows, the id, the token
// form, the accepted argument counts and the report for any other count
// (through messages), and either the function of the evaluated values or,
// for the output statements that evaluate their own items, the function of
// the list. itemKind is how a print list shows a call of it: itemValue but
// for the format wrappers.
struct builtinRow {
    const char* keyword;
    int id;
    builtinForm form;
    std::size_t fewest;
    std::size_t most;
    const char* const messageTable::*countMessage;  // null: every count is accepted
    NUMR* (*onValues)(const builtinArgs& values);
    NUMR* (*onList)(node* list);
    int itemKind;
};
// The row of a keyword (the whole text), or null.
const builtinRow* findBuiltin(std::string_view keyword);
// The row of an id, or null.
const builtinRow* builtinOfId(int id);
// The rows in the scanner's order, for listing the names: i from 0 below
// builtinTableSize().
int builtinTableSize();
const builtinRow& builtinAt(int i);

NUMR* callBuiltin(node* n);

// The byte built-ins' operations. A byte is numbered from the least
// significant end. revBytes: w = the n low bytes of x reversed (n < 2: a
// copy). setByte: byte n of w becomes b mod 256. getByte: byte n of x.
// fillBytes: n bytes of b mod 256. complement: (2^n - 1) XOR (x mod 2^n).
void revBytes(NUMR* w, NUMR* x, std::uint64_t n);
void setByte(NUMR* w, std::uint64_t n, NUMR* b);
std::uint32_t getByte(NUMR* x, std::uint64_t n);
void fillBytes(NUMR* w, std::uint64_t n, NUMR* b);
void complement(NUMR* w, NUMR* x, std::uint64_t n);
// w = the digest (kind shaKind1 or shaKind256, hash/sha.h) of the message
// formed by the rightmost n bits of x, zero-extended on the left; returns w.
NUMR* shaBits(NUMR* w, NUMR* x, std::uint64_t n, int kind);

// ---- Output statements (output.cpp) ------------------------------------------

enum { itemValue = 'v', itemString = 's', itemHex = 'x', itemBits = 'b', itemBool = 'q' };
struct item {
    int kind;
    NUMR* value;       // the empty value for a string
    const char* text;  // the literal's text, "" for other kinds
};
item evalItem(node* n);

NUMR* printItems(node* list, const char* suffix);
NUMR* doPrintf(node* list);
NUMR* doAssert(node* list);
NUMR* putHex(NUMR* x);
NUMR* putBin(NUMR* x);
NUMR* putBool(NUMR* x);

enum { flagLeft = 1, flagAlt = 2, flagZero = 4 };
std::uint64_t formatOut(std::FILE* out, const char* format, node* args);
void formatNumber(std::FILE* out, std::uint64_t* count, NUMR* x, char conv, std::int32_t width,
                  std::int32_t precision, bool hasPrecision, int flags);
void formatText(std::FILE* out, std::uint64_t* count, const char* text, std::int32_t width,
                std::int32_t precision, bool hasPrecision, int flags);
// Binary text of x, "0" for zero; its length, and the text with a NUL when
// out has room for both.
std::uint64_t binText(const NUMR* x, char* out, std::uint64_t size);
// "true" or "false" by the whole number, then the suffix (if any).
void showBool(const NUMR* x, const char* suffix);

// ---- Machine stack (stackprobe.cpp) --------------------------------------------
// True when the current thread's stack has less than a safe margin left:
// deep recursion stops with "recursion too deep" instead of overflowing.
bool stackNearlyFull();
// The bytes of stack the current thread may still use before
// stackNearlyFull holds; 0 once it does.
std::size_t stackRoom();

// The interpreter: syntax trees, temporary numbers, the symbol table, the
// evaluator, the built-in functions and the output statements, with the
// process-wide settings and the diagnostics that the shell, the front end
// and the interpreter share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "numbers/numr.h"

// ---- Settings (state.cpp) ----------------------------------------------------
// Process-wide plain values, read and written by every layer above numbers.

enum { interactive = 0, script = 1, statement = 2 };

extern int inputMode;               // interactive, script or statement
extern int verbose;                 // display each top-level line's value
extern int showhex;                 // display values in hexadecimal
extern const char* promptText;      // not owned; "> " at start
extern const char* itemSeparator;   // not owned; " " at start
extern int debugLevel;              // set by the scanner's _debug word
extern int stopRequest;             // raised by exit and a failed assert
extern std::uint32_t exitStatus;    // stored by exit
extern int errorFlag;               // set by evaluation errors

// Scanner state that the error report reads: the text of the token last
// matched (empty at end of input; it may hold NUL bytes) and the line
// counter. The scanner keeps them up to date.
extern std::string_view tokenText;
extern int lineNumber;

// ---- Diagnostics (diag.cpp) --------------------------------------------------

// "ZOLT ERROR: ", the message, " at symbol '%s'" unless the last token was a
// newline, " on line %d" (lineNumber - 1) outside interactive mode, "\n"; all
// on standard error. Does not set errorFlag. The format is always one of
// ours; user text only ever comes in as an argument. The token is shown
// through printableText.
void reportError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Input bytes as a report shows them: printable ASCII (32 to 126) as it is,
// every other byte as \xNN with two lower-case hex digits, so that a stray
// control byte cannot act on the user's terminal.
std::string printableText(std::string_view bytes);
// "ZOLT ERROR: " and the message (if any) and "\n"; yields the empty value.
NUMR* argError(const char* message);
// "FATAL ERROR: %s\n" on standard error, exit status 1.
[[noreturn]] void fatalError(const char* message);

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

struct symbol;
struct node {
    int nodetype;
    node* left = nullptr;   // two-operand and one-operand kinds, 'L'
    node* right = nullptr;  // two-operand kinds, 'L'; empty for 'n' 'i' 'd'
};
struct numnode : node {     // 'K'
    NUMR* number;           // owned
};
struct strnode : node {     // 's'
    char* text;             // owned
};
struct refnode : node {     // 'N'
    symbol* sym;
};
struct setnode : node {     // '='
    symbol* sym;
    node* value;
};
struct callnode : node {    // 'C'
    node* args;
    symbol* sym;
};
struct builtinnode : node { // 'F' (id < 128), 'f' (128..255), 'z' (256 and up)
    node* args;
    int fnid;
};
struct flownode : node {    // 'I', 'W', 'R'
    node* cond;
    node* body;
    node* elsebody;
};
struct loopnode : node {    // 'G', 'Q'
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

// Constructors: the kind, then the fields in layout order. Allocation
// failure is fatal ("out of space").
node* newNode(int kind, node* left, node* right);
node* newNumNode(std::uint32_t v);      // 'K' with a new number holding v
node* newNumNodeFrom(NUMR* number);     // 'K' taking over a literal's number
node* newStrNode(char* text);           // 's' taking over the text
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

NUMR* nrTemp();                     // a new zero, owned by the stack
NUMR* nrTempSmall(std::uint32_t v); // a new v, owned by the stack
int nrstackDepth();
void nrstackRelease(int depth);     // release the newest down to depth
// Releases down to depth like nrstackRelease, except that x, when it is one
// of the released temporaries, survives as the newest one (the depth is then
// depth + 1). Returns 1 when x was kept, 0 when it was not a temporary above
// depth (and is left alone). Lets a call or a loop hand back its value
// without holding every temporary it made.
int nrstackReleaseKeeping(int depth, NUMR* x);
void nrstackDump();
#ifdef ZOLT_FUZZ
// Fuzz build only: gives back the objects kept for reuse (the stack must be
// empty), so that the harness starts every input from nothing.
void nrstackDrain();
#endif

// ---- Symbol table (symtab.cpp) -----------------------------------------------

struct symbol {
    char* name;          // owned; empty slot when null
    NUMR* value;         // owned (rebound to an argument during a call)
    node* body;          // owned function body, or null
    paramcell* params;   // owned parameter list, or null
};

constexpr int symtabSize = 9997;
extern symbol symtab[symtabSize];

std::uint32_t symHash(const char* name);  // h = h·9 XOR (signed byte)
symbol* symLookup(const char* name);      // found or created
void symtabDump();
void symtabFreeNames();                   // at exit
// The save file (filename null: "zolt_dat.txt"): every symbol as name=0x…,
// then the separator and the prompt as commands, quoted so that they read
// back unchanged. Written to a temporary file beside it and renamed over it,
// so a failed save leaves the old file as it was. 0 on success; -1 after
// "name: reason" on standard error.
int saveVars(const char* filename);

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
NUMR* forRange(node* n);
NUMR* forList(node* n);

// Integer conversion of a number to a machine value: exact below 2^32.
// nrFitsUint says whether it is; for larger values nrToUint gives the low
// 32 bits, which callers use only where a machine value is wanted by nature
// (the exit status, printf's '*').
int nrFitsUint(const NUMR* x);
std::uint32_t nrToUint(const NUMR* x);

// ---- Built-in functions (builtins.cpp, numext.cpp) ---------------------------

NUMR* callBuiltin(node* n);

void nrRangeProduct(NUMR* w, std::uint32_t hi, std::uint32_t lo);
void nrPermutations(NUMR* w, std::uint32_t n, std::uint32_t k);
void nrRevBytes(NUMR* w, NUMR* x, std::uint64_t n);
void nrSetByte(NUMR* w, std::uint64_t n, NUMR* b);
std::uint32_t nrGetByte(NUMR* x, std::uint64_t n);
void nrFillBytes(NUMR* w, std::uint64_t n, NUMR* b);
void nrCompl(NUMR* w, NUMR* x, std::uint64_t n);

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
std::uint64_t nrBinText(const NUMR* x, char* out, std::uint64_t size);
void nrShowBool(const NUMR* x, const char* suffix);

// ---- Machine stack (eval.cpp) --------------------------------------------------
// True when the current thread's stack has less than a safe margin left:
// deep recursion stops with "recursion too deep" instead of overflowing.
bool stackNearlyFull();
// The bytes of stack the current thread may still use before
// stackNearlyFull holds; 0 once it does.
std::size_t stackRoom();

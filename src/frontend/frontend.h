// The language front end: input buffers, the scanner and the grammar that
// turns each top-level line into a syntax tree and hands it to the shell.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "interp/interp.h"

// ---- Scanner state (scanner.l) -------------------------------------------------
// One scanner serves every nesting level of `load`, so its start condition and
// block depth are shared by all input sources.

// Open if/do/repeat blocks as the scanner has seen them, never below 0; the
// statement loop resets it after every top-level line.
extern int blockDepth;

// Syntax-error recovery: after skipLine the next newline ends the line even
// inside a block; leaveBlocks, at the end of the skipped line, closes every
// block (depth 0, start condition NORMAL) and ends the skipping.
void skipLine();
void leaveBlocks();

// ---- Input sources (scanner.l) -------------------------------------------------
// Where the scanner reads: the first input, chosen at start-up, and in its
// place a nested input while a script that load or restore names runs. The
// buffers behind them are flex's own, private to the front end
// (frontend/inputbuffers.h).

struct yy_buffer_state;
using inbuf = yy_buffer_state;

// The first input: a file, read a line at a time when it is a terminal
// (standard input when none is opened), or a copy of bytes in memory that is
// never refilled: its end is the end of input.
void openFileInput(std::FILE* file);
void openMemoryInput(std::string_view bytes);

// The scanner's own state in one input. A nested input starts with no open
// block and a fresh end-of-script EOL; when it ends, the outer input gets its
// own state back, so a file that ends inside a block cannot leave the outer
// input in it, and an error in the outer parser's lookahead still names that
// token.
struct scanState {
    int condition;      // the start condition
    int depth;          // blockDepth
    int skipping;       // the rest of a line is being skipped (skipLine)
    int scriptEnd;      // the script-mode EOL at end of input was given
    std::string token;  // settings.tokenText
};

// One input as a nested one replaces it and gives it back, whole: the mode
// and display setting it is read with, its line count, the scanner's state in
// it and its buffer (null before the first read).
struct inputState {
    inputKind inputMode;
    int verbose;
    int lineNumber;
    scanState scanner;
    inbuf* buffer;
};
// Makes a new input over file current: read as a script with verbose off,
// its lines counted from 1, outside every block. Returns the state of the
// input it replaces. The file stays the caller's to close.
inputState pushInput(std::FILE* file);
// Ends the input that pushInput made, frees its buffer and makes outer (what
// pushInput returned) current again as it was; its parser resumes exactly
// after the token it read last.
void popInput(const inputState& outer);

// Teardown at exit: frees every buffer and returns the scanner to its state
// before the first call (NORMAL, no input stream, lineNumber 1).
void scannerEnd();

// ---- Keywords (keywords.cpp) --------------------------------------------------
// Every word the scanner knows as a keyword, for listings such as a
// completion: i from 0 below keywordCount(). isFunction marks the built-ins
// (their words are in the built-in table), isCommand the shell command
// words; the order is that of the two tables.

struct keywordName {
    const char* word;
    bool isFunction;
    bool isCommand;
};
int keywordCount();
keywordName keywordAt(int i);

// ---- Parser (parser.y) ---------------------------------------------------------

// Runs one parser activation over the current input: until end of input,
// `quit`, or a line that raised the stop request. 0 on acceptance and on a
// stop request, 1 when error recovery met end of input. A line nested too
// deep for the parser's stack is reported ("memory exhausted"), skipped up
// to its end, and parsing goes on with the next line.
int parse();

// What the grammar's actions call in the shell: the one place where a lower
// layer calls up. The shell fills this in before the first parse.
enum command {
    cmdLoad,        // load STRING
    cmdPrompt,      // prompt STRING
    cmdSetsep,      // setsep STRING
    cmdVersion,     // version
    cmdVerboseOn,   // verbose on
    cmdVerboseOff,  // verbose off
    cmdShowhexOn,   // showhex on
    cmdShowhexOff,  // showhex off
    cmdHelp,        // help
    cmdHelpWord,    // help word (the text is the whole HELPWORD token)
    cmdGetcwd,      // getcwd
    cmdChdir,       // chdir STRING
    cmdSystem,      // system STRING
    cmdSave,        // save STRING, or save alone (no text)
    cmdRestore,     // restore STRING, or restore alone (no text)
    cmdShebang,     // a first line beginning with #!
};
struct shellHooks {
    // A complete top-level line (tree null for an empty line); returns
    // non-zero when parsing must stop.
    int (*runTopStatement)(node* tree);
    // A shell command; text is the command's argument, owned by the callee,
    // or null when the command takes none.
    void (*runCommand)(int cmd, char* text);
};
extern shellHooks shell;

// ---- Actions (actions.cpp) -----------------------------------------------------

// The function definition: the symbol's old parameters and body are freed
// and the new ones stored; "Defined %s\n" in verbose mode.
void defineFunction(symbol* fn, paramcell* params, node* body);
// The end of a line that the statement loop does not run (a definition, a
// line skipped after a syntax error): no open block outlasts it, and its
// output and the stop request are examined as after a statement. Returns
// non-zero when parsing must stop; otherwise writes the prompt and returns 0.
int endOwnLine();
// The prompt on standard error, in interactive mode only; with a line editor
// it is kept for the editor's next line instead (takePrompt).
void writePrompt();

// ---- The line editor's side of the input (actions.cpp, scanner.l) ----------------
// When the shell edits standard input's lines on a terminal it sets
// lineEditor: the scanner's buffer over standard input is then filled by it,
// with readText's contract, and the prompts are handed to it, not written.

extern int (*lineEditor)(char* buf, int max);

// Which prompt the next line is read with: the prompt text (writePrompt),
// the continuation prompt "...> " inside an open statement (the scanner), or
// none (inside a string that spans lines, say).
enum promptKind { promptNone, promptLine, promptContinuation };
// Hands a prompt to the editor: kind and text are added to what is pending.
void keepPrompt(int kind, const char* text);
// The pending prompt's text and kind, which are then no longer pending.
std::string takePrompt(int* kind);

// Ctrl-C at a continuation prompt: the editor gives the scanner a newline
// after calling this, and that newline ends the open statement unrun and
// unreported; the parser's error recovery drops what it had of it.
void cancelStatement();
// True once for the syntax error that a cancelled statement raises, which
// is then not reported.
bool takeCancelledError();

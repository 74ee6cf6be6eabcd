// The shell: program entry, the statement loop and the shell commands.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "frontend/frontend.h"
#include "shell/version.h"

// The program's name and the texts of its banner and version line; the
// version and the information address come from the build (shell/version.h).
constexpr const char* programName = "ZOLT";
constexpr const char* legalNotice =
    "Copyright (c) 2026 the zolt developers. Free software under the MIT licence; "
    "see the LICENSE file.";
constexpr const char* buildTarget = "X64";
constexpr int libraryVersion = 2710;

// ---- Statement loop (statement.cpp) --------------------------------------------

// Evaluates and displays one top-level line (tree null for an empty line),
// frees its tree and returns to a clean slate: the prompt, no temporaries,
// no open blocks. Returns non-zero when the stop request ends the parse.
int runTopStatement(node* tree);

// ---- Ctrl-C (sigint.cpp) -------------------------------------------------------

// Makes SIGINT raise the interrupt request (mpInterruptRequest); for an
// interactive session whose input and error streams are terminals.
void catchInterrupts();

// ---- Shell commands (commands.cpp) ---------------------------------------------

// The version text on standard output.
void showVersion();
// Carries out one shell command; text is its argument (owned) or null.
void runCommand(int cmd, char* text);
// Opens a script for reading as text; a directory is refused with errno
// EISDIR like any other file that cannot be opened.
std::FILE* openScript(const char* name);
// Runs the file as a nested script (script mode, verbose off, its own line
// count) and resumes the outer input after the command. 0 when the file was
// run; 1 when it could not be opened or scripts are nested too deep, after
// "name: reason" on standard error.
int loadScript(const char* filename);

// ---- Help (help.cpp) -----------------------------------------------------------

// Sorts the help table by keyword (for the rest of the run) and lists its
// distinct keywords, wrapped into lines of at most 77 columns.
void helpKeywords();
// The help command: word is null for `help` alone (the header lines and the
// keyword listing); otherwise, after its leading blanks, "all" (every entry in
// the table's current order), "alls" (every entry sorted, the table
// unchanged), or a prefix of the keywords whose entries are wanted.
void helpTopic(const char* word);

// The words of the language as completion offers them.
enum wordKind {
    wordKeyword,   // anywhere on a line: if, while, mod, puts, quit...
    wordFunction,  // a built-in function: completed with its "("
    wordCommand,   // a shell command: only at the start of a line
};
struct languageWord {
    std::string name;
    int kind;
};
// Every keyword, built-in function and shell command, once each, in byte
// order, from the scanner's keyword table and the built-in table.
std::vector<languageWord> languageWords();

// ---- Completion (completion.cpp) -----------------------------------------------

struct completionMatch {
    std::string word;   // the whole word (a directory with its "/")
    std::string after;  // what a unique match is followed by: "(" after a
                        // function, the closing quote after a file name
};
struct completion {
    std::size_t start = 0;                 // where the word being completed begins
    std::vector<completionMatch> matches;  // sorted by word, each word once
};
// What Tab completes in line with the cursor at its end: inside the quotes
// of load, save, restore and chdir a file name (chdir: a directory), else
// the name that ends there: keywords, built-ins, the symbol table's names
// (a user function with its "("), and shell commands as the first word.
completion completeLine(std::string_view line);

// ---- The terminal (lineedit.cpp, or plainterm.cpp without editline) ------------

// In interactive mode with standard input and standard error on a terminal:
// reads standard input's lines through the line editor (history, completion,
// Ctrl-C at the prompt). Does nothing otherwise, or without editline.
void startLineEditor();
// Gives the editor's terminal and memory back; the history is already saved.
void stopLineEditor();

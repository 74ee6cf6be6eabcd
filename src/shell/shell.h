// The shell: program entry, the statement loop and the shell commands.
#pragma once

#include "frontend/frontend.h"

// The program's name, version and the texts of its banner and version line.
constexpr const char* programName = "ZOLT";
constexpr const char* programVersion = "2.3.0";
constexpr const char* infoAddress = "https://zolt.dev";
constexpr const char* legalNotice =
    "Copyright (c) 2026 the zolt developers. Free software; see the licence for terms.";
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
// Blocks SIGINT on the calling thread (here false) or unblocks it (true),
// so that the signal reaches the thread that computes and reads input.
void routeInterrupts(bool here);

// ---- Standard output's failures (outcheck.cpp) ---------------------------------

// True once a write to standard output has failed; the first time, after
// "zolt: standard output: " and the system's reason on standard error.
bool outputFailed();
// The end of output at program exit: flushes and closes standard output and
// returns status, or 1 when any write to standard output failed (reported
// as by outputFailed, once).
int closeOutput(int status);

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

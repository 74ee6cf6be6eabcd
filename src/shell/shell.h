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

// ---- Shell commands (commands.cpp) ---------------------------------------------

// The version text on standard output.
void showVersion();
// Carries out one shell command; text is its argument (owned) or null.
void runCommand(int cmd, char* text);

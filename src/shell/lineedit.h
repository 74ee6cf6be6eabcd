// The line editor's history file, shared by the editor's two files.
#pragma once

#include <histedit.h>

#include <string_view>

// Finds the history file (ZOLT_HISTORY, else $XDG_STATE_HOME/zolt/history,
// else ~/.local/state/zolt/history; none when ZOLT_HISTORY is empty or no
// folder is known), makes its folders (mode 0700) and reads it into h. A
// file that cannot be read is ignored with one warning and not written.
void historyOpen(History* h);
// Adds line (without its newline) as the newest entry of h, an older equal
// entry removed, and rewrites the file: whitespace-only and overlong lines
// are not kept.
void historyAdd(History* h, std::string_view line);

// The terminal without a line editor (a build without editline): standard
// input is read as from any terminal, the line discipline's editing and
// all, and SIGINT keeps its usual meaning.
#include "shell/shell.h"

void startLineEditor() {}

void stopLineEditor() {}

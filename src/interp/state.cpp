// The settings every layer above the number library shares.
#include "interp/interp.h"

int inputMode = interactive;
int verbose = 1;
int showhex = 0;
const char* promptText = "> ";
const char* itemSeparator = " ";
int debugLevel = 0;
int stopRequest = 0;
std::uint32_t exitStatus = 0;
int errorFlag = 0;

std::string_view tokenText = "";
int lineNumber = 1;

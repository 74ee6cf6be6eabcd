// The shell commands, carried out as the grammar recognises them at the start
// of a line.
#include <cstdio>
#include <cstdlib>

#include "shell/shell.h"

void showVersion() {
    // __DATE__ is "Mmm dd yyyy" with the day right-aligned, __TIME__ "hh:mm:ss".
    std::printf("%s: v%s [" __DATE__ " " __TIME__
                " %s build] (using Numerion v%d)\n%s\nMore info at %s\n",
                programName, programVersion, buildTarget, libraryVersion, legalNotice, infoAddress);
}

void runCommand(int cmd, char* text) {
    switch (cmd) {
        case cmdVersion:
            showVersion();
            break;
        case cmdVerboseOn:
            verbose = 1;
            break;
        case cmdVerboseOff:
            verbose = 0;
            break;
        case cmdShowhexOn:
            showhex = 1;
            break;
        case cmdShowhexOff:
            showhex = 0;
            break;
        case cmdShebang:
            break;
        // load, prompt, setsep, help, getcwd, chdir, system, save and
        // restore are recognised but not carried out yet.
        default:
            break;
    }
    std::free(text);
}

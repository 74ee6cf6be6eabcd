// The shell commands, carried out as the grammar recognises them at the start
// of a line, and the nested scripts of load and restore.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "digits/fuzzhooks.h"
#include "shell/shell.h"

namespace {

// The default file of save and restore.

// Deep enough for any real use of scripts loading scripts, shallow enough
// that the open files, the 16 KiB buffers and the parser activations of all
// levels always fit: a file that loads itself ends here with a report
// instead of exhausting the stack or the open-file limit. A stack too small
// for that many levels ends the nesting earlier, in the same way, while each
// level still has scriptStackRoom for its own statements.
constexpr int maxScriptDepth = 256;
constexpr std::size_t scriptStackRoom = 64 * 1024;
int scriptDepth = 0;

// The prompt and separator texts that came from a command, freed when a
// later command replaces them. The initial texts are literals and never are.
char* ownedPrompt = nullptr;
char* ownedSeparator = nullptr;

void replaceText(const char** setting, char** owned, char* text) {
    char* previous = *owned;
    *setting = text;
    *owned = text;
    std::free(previous);
}

// getcwd's buffer is cleared first, so a directory that cannot be
// determined or does not fit shows as an empty line.
void showCwd() {
    char buf[1023];
    buf[0] = '\0';
    if (getcwd(buf, sizeof buf) == nullptr) buf[0] = '\0';
    std::printf("%s\n", buf);
}

void changeDir(const char* path) {
    if (chdir(path) != 0) {
        std::printf("chdir '%s' failed\n", path);
        return;
    }
    showCwd();
}

void runSystem(const char* text) {
    // What zolt printed so far comes before what the command prints.
    std::fflush(stdout);
    int status = std::system(text);
    (void)status;
}

// Without a word, helpTopic prints the keyword listing with its header.
void help(const char* helpword) {
    // The token is "help", one blank or tab, then the rest.
    helpTopic(helpword != nullptr ? helpword + 5 : nullptr);
}

}  // namespace

std::FILE* openScript(const char* name) {
    std::FILE* f = std::fopen(name, "r");
    struct stat st;
    if (f != nullptr && fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(f);
        errno = EISDIR;
        return nullptr;
    }
    return f;
}

int loadScript(const char* filename) {
    if (scriptDepth >= maxScriptDepth || stackRoom() < scriptStackRoom) {
        std::fprintf(stderr, "%s: too many nested scripts\n", printableText(filename).c_str());
        return 1;
    }
    std::FILE* file = openScript(filename);
    if (file == nullptr) {
        const char* reason = std::strerror(errno);
        std::fprintf(stderr, "%s: %s\n", printableText(filename).c_str(), reason);
        return 1;
    }

    // The nested parse runs over an input of its own in place of the outer
    // one; the outer parser holds its own lookahead, so after the nested
    // activation the outer input resumes exactly after the command.
    const inputState outer = pushInput(file);
    ++scriptDepth;
    // Fuzz build: the harness's budgets end an input with an exception from
    // wherever it is; the nested script's file must not stay open. The rest
    // of the state is the harness's to reset.
    FUZZ_ON_ESCAPE(parse(), (--scriptDepth, std::fclose(file)));
    --scriptDepth;
    popInput(outer);
    std::fclose(file);
    return 0;
}

void showVersion() {
    // __DATE__ is "Mmm dd yyyy" with the day right-aligned, __TIME__ "hh:mm:ss".
    std::printf("%s: v%s [" __DATE__ " " __TIME__
                " %s build] (using Numerion v%d)\n%s\nMore info at %s\n",
                programName, programVersion, buildTarget, libraryVersion, legalNotice, infoAddress);
}

void runCommand(int cmd, char* text) {
    // Fuzz build: nothing reaches outside the harness's scratch folder.
    if (!FUZZ_FILE_ACCESS(cmd, &text, defaultSaveFile)) return;
    switch (cmd) {
        case cmdLoad:
            if (loadScript(text) == 1) reportError("%s", messages.unableToLoad);
            break;
        case cmdPrompt:
            replaceText(&settings.promptText, &ownedPrompt, text);
            return;  // the text is the setting now
        case cmdSetsep:
            replaceText(&settings.itemSeparator, &ownedSeparator, text);
            return;
        case cmdVersion:
            showVersion();
            break;
        case cmdVerboseOn:
            settings.verbose = 1;
            break;
        case cmdVerboseOff:
            settings.verbose = 0;
            break;
        case cmdShowhexOn:
            settings.showhex = 1;
            break;
        case cmdShowhexOff:
            settings.showhex = 0;
            break;
        case cmdHelp:
            help(nullptr);
            break;
        case cmdHelpWord:
            help(text);
            break;
        case cmdGetcwd:
            showCwd();
            break;
        case cmdChdir:
            changeDir(text);
            break;
        case cmdSystem:
            runSystem(text);
            break;
        case cmdSave:
            saveVars(text);
            break;
        case cmdRestore: {
            const char* name = text != nullptr ? text : defaultSaveFile;
            if (loadScript(name) == 1)
                reportError(messages.cannotRestore, printableText(name).c_str());
            break;
        }
        case cmdShebang:
        default:
            break;
    }
    std::free(text);
}

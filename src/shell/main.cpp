// Program entry: the command line, the choice of input, the banner, one
// parser activation and the teardown.
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "shell/shell.h"

namespace {

// Deep expressions and deep user recursion run on this much machine stack;
// only the pages touched cost memory. The evaluator's stack check turns the
// rest into "recursion too deep".
constexpr std::size_t programStackSize = std::size_t{1} << 30;

void showUsage() {
    std::printf("%s: v%s %s\n", programName, programVersion, infoAddress);
    std::printf("Usage: %s [-file filename] | \"stmt[;stmts]\" | [-h] | [-v]\n", programName);
    std::fputs(
        "where\n"
        "-file filename  load and run script in `filename`\n"
        "\"stmt[;stmts]\"  execute statements and exit\n"
        "-h              display this syntax and exit\n"
        "-v              display version info and exit\n"
        "(no argument)   start in interactive mode\n",
        stdout);
}

// The whole program after the thread is set up; returns the exit status.
// Only argv[1] and argv[2] are ever looked at.
int runProgram(int argc, char** argv) {
    // 1. The command line chooses the mode and the first input.
    std::FILE* scriptFile = nullptr;
    if (argc >= 3 && std::strcmp(argv[1], "-file") == 0) {
        scriptFile = openScript(argv[2]);
        if (scriptFile == nullptr) {
            std::fprintf(stderr, "%s: %s\n", argv[2], std::strerror(errno));
            return 1;
        }
        scanFile(scriptFile);
        inputMode = script;
        verbose = 0;
    } else if (argc >= 2 && std::strcmp(argv[1], "-inter") == 0) {
        // interactive, from standard input
    } else if (argc >= 2 && std::strcmp(argv[1], "-v") == 0) {
        showVersion();
        return closeOutput(0);
    } else if (argc >= 2 && std::strcmp(argv[1], "-h") == 0) {
        showUsage();
        return closeOutput(0);
    } else if (argc >= 2) {
        // The statement list is one line: it gets the newline that ends it.
        std::string text = std::string(argv[1]) + "\n";
        yy_scan_bytes(text.data(), static_cast<int>(text.size()));
        inputMode = statement;
    }

    // 2. Start-up, then the parser runs every line.
    shell = {runTopStatement, runCommand};
    evalInit();
    if (inputMode == interactive) {
        startLineEditor();
        std::fprintf(stderr, "%s: v%s %s\n", programName, programVersion, infoAddress);
        std::fputs("Enter commands: type `quit` to finish or `help` for help.\n", stderr);
        writePrompt();
    }
    parse();

    // 3. Teardown.
    if (scriptFile != nullptr) std::fclose(scriptFile);
    stopLineEditor();
    scannerEnd();
    nrstackRelease(0);
    symtabFreeNames();
    evalEnd();
    return closeOutput(static_cast<int>(exitStatus));
}

struct programCall {
    int argc;
    char** argv;
    int status;
    sigset_t signals;  // the signal mask to run with
};

void* programThread(void* arg) {
    auto* call = static_cast<programCall*>(arg);
    pthread_sigmask(SIG_SETMASK, &call->signals, nullptr);
    call->status = runProgram(call->argc, call->argv);
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    // The program runs on a thread of its own with a large stack; where no
    // such thread can be had, on this one.
    // Signals sent to the process (Ctrl-C, a window size change) reach the
    // program's thread, whose terminal read they interrupt: this one, which
    // only waits, blocks them from before the other starts.
    programCall call{argc, argv, 0, {}};
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &call.signals);
    pthread_attr_t attr;
    pthread_t thread;
    bool started = false;
    if (pthread_attr_init(&attr) == 0) {
        started = pthread_attr_setstacksize(&attr, programStackSize) == 0 &&
                  pthread_create(&thread, &attr, programThread, &call) == 0;
        pthread_attr_destroy(&attr);
    }
    if (started) {
        pthread_join(thread, nullptr);
    } else {
        pthread_sigmask(SIG_SETMASK, &call.signals, nullptr);
        call.status = runProgram(argc, argv);
    }
    return call.status;
}

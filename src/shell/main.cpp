// Program entry: the command line, the choice of input, the banner, one
// parser activation and the teardown.
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "shell/shell.h"

namespace {

// Deep expressions and deep user recursion run on a thread with a large stack
// of its own; only the pages touched cost memory, but the whole stack counts
// against a limit on the address space or the data size (ulimit -v, -d). Under
// such a limit the stack gets at most an eighth of it and the rest is left to
// the trees and numbers (a line of 10^6 additions takes about 150 bytes of
// heap a term for its tree, and more for its temporaries while it runs); a
// stack that cannot be mapped is halved until one can. The evaluator measures
// the stack the thread really got and turns its end into "recursion too deep".
constexpr std::size_t programStackSize = std::size_t{1} << 30;
constexpr std::size_t smallestProgramStack = std::size_t{1} << 20;

// The first stack size to try: programStackSize, or an eighth of the
// tightest memory limit, in whole pages.
std::size_t firstStackSize() {
    std::size_t size = programStackSize;
    for (int limit : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit r;
        if (getrlimit(limit, &r) == 0 && r.rlim_cur != RLIM_INFINITY && r.rlim_cur / 8 < size)
            size = static_cast<std::size_t>(r.rlim_cur / 8);
    }
    long page = sysconf(_SC_PAGESIZE);
    if (page > 0) size -= size % static_cast<std::size_t>(page);
    return size < smallestProgramStack ? smallestProgramStack : size;
}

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

// True when arg is one of the two spellings of an option ("-h", "--help").
bool isOption(const char* arg, const char* shortName, const char* longName) {
    return std::strcmp(arg, shortName) == 0 || std::strcmp(arg, longName) == 0;
}

// The whole program after the thread is set up; returns the exit status.
// Only argv[1] and argv[2] are ever looked at.
int runProgram(int argc, char** argv) {
    // 1. The command line chooses the mode and the first input. "-file -"
    // names standard input, as "-" does for most programs; --help and
    // --version are the conventional long names of -h and -v.
    std::FILE* scriptFile = nullptr;
    if (argc >= 3 && std::strcmp(argv[1], "-file") == 0) {
        if (std::strcmp(argv[2], "-") == 0) {
            openFileInput(stdin);
        } else {
            scriptFile = openScript(argv[2]);
            if (scriptFile == nullptr) {
                const char* reason = std::strerror(errno);
                std::fprintf(stderr, "%s: %s\n", printableText(argv[2]).c_str(), reason);
                return 1;
            }
            openFileInput(scriptFile);
        }
        settings.inputMode = inputKind::script;
        settings.verbose = 0;
    } else if (argc >= 2 && std::strcmp(argv[1], "-inter") == 0) {
        // interactive, from standard input
    } else if (argc >= 2 && isOption(argv[1], "-v", "--version")) {
        showVersion();
        return closeOutput(0);
    } else if (argc >= 2 && isOption(argv[1], "-h", "--help")) {
        showUsage();
        return closeOutput(0);
    } else if (argc >= 2) {
        // The statement list is one line: it gets the newline that ends it.
        std::string text = std::string(argv[1]) + "\n";
        openMemoryInput(text);
        settings.inputMode = inputKind::statement;
    }

    // 2. Start-up, then the parser runs every line.
    shell = {runTopStatement, runCommand};
    evalInit();
    if (settings.inputMode == inputKind::interactive && isatty(0) && isatty(2)) catchInterrupts();
    if (settings.inputMode == inputKind::interactive) {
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
    return closeOutput(static_cast<int>(settings.exitStatus));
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
    // The program runs on a thread of its own with as large a stack as can
    // be had; where no thread of even the smallest size starts, on this one.
    // Signals sent to the process (Ctrl-C, a window size change) reach the
    // program's thread, whose terminal read they interrupt: this one, which
    // only waits, blocks them from before the other starts.
    programCall call{argc, argv, 0, {}};
#ifdef M_ARENA_MAX
    // One heap for both threads. A thread of its own would get a separate
    // arena, which reserves 64 MiB of address space at a time; under an
    // address-space limit that reservation fails and every small allocation
    // then becomes a mapping of its own, a page for each number.
    mallopt(M_ARENA_MAX, 1);
#endif
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &call.signals);
    pthread_t thread;
    bool started = false;
    for (std::size_t size = firstStackSize(); !started && size >= smallestProgramStack; size /= 2) {
        pthread_attr_t attr;
        if (pthread_attr_init(&attr) != 0) break;
        started = pthread_attr_setstacksize(&attr, size) == 0 &&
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

// The line editor on a terminal: BSD editline reads standard input's lines
// with emacs keys, history and Tab completion, shows the prompts on
// standard error, and turns Ctrl-C at the prompt into a fresh prompt.
#include "shell/lineedit.h"

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "shell/shell.h"

namespace {

EditLine* editor = nullptr;
History* lines = nullptr;

// ---- SIGINT ----------------------------------------------------------------------
// One handler for the whole session. At the prompt Ctrl-C discards the
// line: the handler notes it and the read it cuts short returns, so the
// handler is installed without SA_RESTART while the editor reads. Anywhere
// else it raises the number library's interrupt request, which stops a
// running computation at its next check; there reads and writes restart, so
// that standard output never sees an interrupted write as a failure.

volatile std::sig_atomic_t atPrompt = 0;
volatile std::sig_atomic_t promptInterrupted = 0;

extern "C" void onSessionInterrupt(int) {
    if (atPrompt != 0) {
        promptInterrupted = 1;
        return;
    }
    mpInterruptRequest();
}

void installInterruptHandler(bool restart) {
    struct sigaction action {};
    action.sa_handler = onSessionInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = restart ? SA_RESTART : 0;
    sigaction(SIGINT, &action, nullptr);
}

// ---- Keys -----------------------------------------------------------------------
// The editor reads its keys through readKey rather than its own reader. A
// Ctrl-C that comes while the editor is busy between two reads (drawing the
// echo of the last key) runs the handler there; the editor's own reader
// would then block in its next read, the interruption noted but unseen and
// the terminal left in its cooked mode by the editor's signal handling, so
// that the session hung until the next key. Here SIGINT stays blocked except
// inside ppoll, which opens the mask and waits in one step: the signal lands
// either in the wait or before the check of promptInterrupted that precedes
// it, never between the two.

std::mbstate_t keyState{};

// One character of standard input into *key: 1, 0 at the end of input, -1
// with errno set on an error or (EINTR) a Ctrl-C at the prompt.
int readKey(EditLine*, wchar_t* key) {
    *key = L'\0';
    for (;;) {
        sigset_t interrupt;
        sigset_t open;
        sigemptyset(&interrupt);
        sigaddset(&interrupt, SIGINT);
        pthread_sigmask(SIG_BLOCK, &interrupt, &open);
        int ready = 0;
        int error = 0;
        if (promptInterrupted == 0) {
            pollfd in{STDIN_FILENO, POLLIN, 0};
            ready = ppoll(&in, 1, nullptr, &open);
            error = errno;
        }
        // A SIGINT the editor's handler raised again arrives here.
        pthread_sigmask(SIG_SETMASK, &open, nullptr);
        if (promptInterrupted != 0) {
            keyState = {};
            errno = EINTR;
            return -1;
        }
        if (ready < 0) {
            if (error == EINTR) continue;  // another signal: the editor's handler has seen to it
            errno = error;
            return -1;
        }
        char byte = 0;
        ssize_t got = read(STDIN_FILENO, &byte, 1);
        if (got == 0) return 0;
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return -1;
        }
        wchar_t wide = 0;
        std::size_t used = std::mbrtowc(&wide, &byte, 1, &keyState);
        if (used == static_cast<std::size_t>(-2)) continue;  // the character goes on
        if (used == static_cast<std::size_t>(-1)) {
            keyState = {};  // not a character of the terminal's set: dropped
            continue;
        }
        *key = wide;
        return 1;
    }
}

// ---- The prompt ---------------------------------------------------------------

std::string shownPrompt;

char* promptOf(EditLine*) {
    return shownPrompt.data();
}

// ---- Tab ----------------------------------------------------------------------

// The line and cursor as the last Tab left them: a Tab that finds them
// unchanged is the second one, which lists the candidates.
std::string lastTabState;

std::string commonPrefix(const std::vector<completionMatch>& matches) {
    std::string common = matches.front().word;
    for (const completionMatch& m : matches) {
        std::size_t n = 0;
        while (n < common.size() && n < m.word.size() && common[n] == m.word[n]) ++n;
        common.resize(n);
    }
    return common;
}

std::string tabState(const LineInfo* li) {
    std::string state(li->buffer, static_cast<std::size_t>(li->lastchar - li->buffer));
    state += '\0';
    state += std::to_string(li->cursor - li->buffer);
    return state;
}

// The candidates in columns under the line, as wide as the terminal.
void listMatches(const std::vector<completionMatch>& matches) {
    int columns = 80;
    el_get(editor, EL_GETTC, "co", &columns);
    std::size_t width = 0;
    for (const completionMatch& m : matches) width = std::max(width, m.word.size());
    width += 2;
    std::size_t perRow = std::max<std::size_t>(1, static_cast<std::size_t>(columns) / width);
    std::size_t rows = (matches.size() + perRow - 1) / perRow;
    std::fputs("\n", stderr);
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t i = r; i < matches.size(); i += rows) {
            const std::string& w = matches[i].word;
            std::fputs(w.c_str(), stderr);
            if (i + rows < matches.size()) std::fprintf(stderr, "%*s", int(width - w.size()), "");
        }
        std::fputs("\n", stderr);
    }
}

unsigned char completeKey(EditLine* e, int) {
    const LineInfo* li = el_line(e);
    std::string_view before(li->buffer, static_cast<std::size_t>(li->cursor - li->buffer));
    completion found = completeLine(before);
    if (found.matches.empty()) return CC_ERROR;
    std::string insert = commonPrefix(found.matches).substr(before.size() - found.start);
    if (found.matches.size() == 1) {
        const std::string& after = found.matches.front().after;
        bool present = !after.empty() && li->cursor < li->lastchar && *li->cursor == after[0];
        if (!present) insert += after;
    }
    bool second = tabState(li) == lastTabState;
    if (!insert.empty()) {
        if (el_insertstr(e, insert.c_str()) != 0) return CC_ERROR;
        lastTabState = tabState(el_line(e));
        return CC_REFRESH;
    }
    lastTabState = tabState(li);
    if (found.matches.size() > 1 && second) {
        listMatches(found.matches);
        return CC_REDISPLAY;
    }
    return CC_ERROR;
}

// ---- Reading ----------------------------------------------------------------

// The line the editor returned last, newline included, and how much of it
// the scanner has had: a line longer than the scanner's read goes in parts.
std::string current;
std::size_t given = 0;

// After Ctrl-C: the cursor goes past the rest of the line (as the editor
// shows it), then "^C" and the next line.
void showInterrupted() {
    const LineInfo* li = el_line(editor);
    std::string rest;
    for (const char* p = li->cursor; p < li->lastchar; ++p) {
        auto c = static_cast<unsigned char>(*p);
        if (c < 32 || c == 127) {
            rest += '^';
            rest += static_cast<char>(c == 127 ? '?' : c + 64);
        } else {
            rest += static_cast<char>(c);
        }
    }
    std::fputs(rest.c_str(), stderr);
    std::fputs("^C\n", stderr);
}

// Reads the next line into current: 1 when there is one, 0 at the end of
// input (Ctrl-D on an empty line), -1 on a read error.
int nextLine() {
    int kind;
    shownPrompt = takePrompt(&kind);
    for (;;) {
        std::fflush(stdout);
        int count = 0;
        promptInterrupted = 0;
        installInterruptHandler(false);
        atPrompt = 1;
        const char* line = el_gets(editor, &count);
        atPrompt = 0;
        installInterruptHandler(true);
        if (line != nullptr && count > 0) {
            current.assign(line, static_cast<std::size_t>(count));
            given = 0;
            std::string_view text = current;
            if (text.back() == '\n') text.remove_suffix(1);
            historyAdd(lines, text);
            return 1;
        }
        if (count == 0) {
            std::fputs("\n", stderr);  // the shell's prompt starts on a line of its own
            return 0;
        }
        if (promptInterrupted != 0) {
            showInterrupted();
            if (kind == promptContinuation) {
                // The open statement is dropped; its error recovery shows
                // the prompt again.
                cancelStatement();
                current.assign(1, '\n');
                given = 0;
                return 1;
            }
        } else if (errno != EINTR) {
            return -1;
        }
    }
}

int readEdited(char* buf, int max) {
    if (given == current.size()) {
        int got = nextLine();
        if (got <= 0) return got;
    }
    std::size_t n = std::min(static_cast<std::size_t>(max), current.size() - given);
    std::memcpy(buf, current.data() + given, n);
    given += n;
    return static_cast<int>(n);
}

// The emacs keys that editline leaves unbound or binds otherwise: readline's
// Ctrl-R, Ctrl-U and Ctrl-W, Home, End, Delete and the word moves of
// Ctrl- and Alt-arrows as common terminals send them.
void bindKeys() {
    struct binding {
        const char* key;
        const char* function;
    };
    // clang-format off
    static const binding bindings[] = {
        {"^R", "em-inc-search-prev"},
        {"^S", "em-inc-search-next"},
        {"^U", "vi-kill-line-prev"},
        {"^W", "ed-delete-prev-word"},
        {"^L", "ed-clear-screen"},
        {"^I", "zolt-complete"},
        {"\\e[H", "ed-move-to-beg"},
        {"\\e[F", "ed-move-to-end"},
        {"\\eOH", "ed-move-to-beg"},
        {"\\eOF", "ed-move-to-end"},
        {"\\e[1~", "ed-move-to-beg"},
        {"\\e[4~", "ed-move-to-end"},
        {"\\e[7~", "ed-move-to-beg"},
        {"\\e[8~", "ed-move-to-end"},
        {"\\e[3~", "ed-delete-next-char"},
        {"\\e[1;5D", "ed-prev-word"},
        {"\\e[1;5C", "em-next-word"},
        {"\\e[1;3D", "ed-prev-word"},
        {"\\e[1;3C", "em-next-word"},
        {"\\e[5D", "ed-prev-word"},
        {"\\e[5C", "em-next-word"},
    };
    // clang-format on
    for (const binding& b : bindings) el_set(editor, EL_BIND, b.key, b.function, nullptr);
}

}  // namespace

void startLineEditor() {
    if (settings.inputMode != inputKind::interactive || isatty(STDIN_FILENO) == 0 ||
        isatty(STDERR_FILENO) == 0) {
        return;
    }
    // The terminal's own character set, for what the editor shows and
    // returns; only the character class category: numbers are not affected.
    std::setlocale(LC_CTYPE, "");
    // The editor's display, the prompt and the echo go to standard error:
    // standard output carries only results.
    editor = el_init("zolt", stdin, stderr, stderr);
    if (editor == nullptr) return;
    lines = history_init();
    if (lines == nullptr) {
        el_end(editor);
        editor = nullptr;
        return;
    }
    historyOpen(lines);
    el_set(editor, EL_EDITOR, "emacs");
    el_set(editor, EL_SIGNAL, 1);
    el_set(editor, EL_GETCFN, readKey);
    el_set(editor, EL_PROMPT, promptOf);
    el_set(editor, EL_HIST, history, lines);
    el_set(editor, EL_ADDFN, "zolt-complete", "complete the word before the cursor", completeKey);
    bindKeys();
    el_source(editor, nullptr);  // the user's ~/.editrc has the last word
    installInterruptHandler(true);
    lineEditor = readEdited;
}

void stopLineEditor() {
    if (editor == nullptr) return;
    lineEditor = nullptr;
    el_end(editor);
    history_end(lines);
    editor = nullptr;
    lines = nullptr;
    current.clear();
    current.shrink_to_fit();
    shownPrompt.clear();
    shownPrompt.shrink_to_fit();
}

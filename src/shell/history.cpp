// The history file of the line editor: editline's own format, the newest
// 1000 distinct lines, rewritten whole after every line through a
// temporary file renamed over it, so that a crash at any point leaves the
// old file or the new one.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shell/lineedit.h"

namespace {

constexpr int historySize = 1000;
// A pasted line of this many bytes or more is run but not kept: recalling a
// megabyte line is of no use and rewriting it after every line is slow.
constexpr std::size_t longestKept = 65536;

std::string historyPath;  // empty: no history file
bool warned = false;

// The one warning; from then on the file is left alone.
void giveUp(const char* what) {
    if (!warned) {
        std::fprintf(stderr, "zolt: history file %s: %s: %s; history is not saved\n",
                     historyPath.c_str(), what, std::strerror(errno));
    }
    warned = true;
    historyPath.clear();
}

// The folders of the default place, each made with mode 0700 when missing.
bool makeFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

std::string chosenPath(bool* defaultPlace) {
    *defaultPlace = false;
    if (const char* set = std::getenv("ZOLT_HISTORY")) return set;
    *defaultPlace = true;
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') return std::string(state) + "/zolt/history";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/state/zolt/history";
    return "";
}

bool onlyBlanks(std::string_view line) {
    for (char c : line) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\f' && c != '\v') return false;
    }
    return true;
}

// The whole list into a new private file beside the old one, then renamed
// over it: mode 0600 whatever the old file's was.
void rewrite(History* h) {
    std::string temp = historyPath + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) return giveUp("cannot write");
    std::FILE* f = fdopen(fd, "w");
    if (f == nullptr) {
        close(fd);
        unlink(temp.c_str());
        return giveUp("cannot write");
    }
    HistEvent ev;
    bool ok = history(h, &ev, H_SAVE_FP, f) >= 0;
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), historyPath.c_str()) != 0) {
        int saved = errno;
        unlink(temp.c_str());
        errno = saved;
        giveUp("cannot write");
    }
}

}  // namespace

void historyOpen(History* h) {
    HistEvent ev;
    history(h, &ev, H_SETSIZE, historySize);
    history(h, &ev, H_SETUNIQUE, 1);
    bool defaultPlace;
    historyPath = chosenPath(&defaultPlace);
    if (historyPath.empty()) return;
    if (defaultPlace && !makeFolders(historyPath)) return giveUp("cannot make its folder");
    if (access(historyPath.c_str(), F_OK) != 0 && errno == ENOENT) return;  // the first session
    errno = 0;
    if (history(h, &ev, H_LOAD, historyPath.c_str()) < 0) {
        if (errno == 0) errno = EINVAL;  // not a history file
        giveUp("cannot read");
    }
}

void historyAdd(History* h, std::string_view line) {
    if (onlyBlanks(line) || line.size() >= longestKept) return;
    std::string text(line);
    HistEvent ev;
    std::vector<int> older;
    for (int r = history(h, &ev, H_FIRST); r != -1; r = history(h, &ev, H_NEXT)) {
        if (text == ev.str) older.push_back(ev.num);
    }
    for (int num : older) history(h, &ev, H_DEL, num);
    history(h, &ev, H_ENTER, text.c_str());
    if (!historyPath.empty()) rewrite(h);
}

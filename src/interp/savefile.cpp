// The save file: every variable as an assignment of a hexadecimal literal,
// then the separator and the prompt as commands, written so that a failed
// or killed save leaves the old file whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "interp/interp.h"

namespace {

// The letter of the escape that writes byte c, or 0 when c stands for
// itself. Quotes never need one (see quotedText).
char escapeLetter(char c) {
    if (c == '"' || c == '\'') return 0;
    for (const escapePair& e : escapeTable)
        if (e.byte == c) return e.letter;
    return 0;
}

// The string literal that the scanner reads back as text. Its strings know
// no escaped quote, so the quote is the kind the text does not hold; the
// backslash and the control characters that have an escape are escaped,
// every other byte stands for itself. A text with both kinds of quote has
// no literal at all and is written between single quotes as it is.
std::string quotedText(const char* text) {
    bool hasSingle = std::strchr(text, '\'') != nullptr;
    bool hasDouble = std::strchr(text, '"') != nullptr;
    if (hasSingle && hasDouble) return std::string("'") + text + "'";
    char quote = hasSingle ? '"' : '\'';
    std::string out(1, quote);
    for (const char* p = text; *p != '\0'; ++p) {
        char letter = escapeLetter(*p);
        if (letter != 0) {
            out += '\\';
            out += letter;
        } else {
            out += *p;
        }
    }
    out += quote;
    return out;
}

// Every symbol in slot order as an assignment of a hexadecimal literal, then
// the separator and the prompt. False at the first failed write, with errno
// telling why.
bool writeVars(std::FILE* f) {
    char* hex = nullptr;
    std::uint64_t room = 0;
    bool ok = true;
    for (const symbol& s : symtab) {
        if (s.name == nullptr) continue;
        const NUMR* v = s.value;
        std::uint64_t len = mpToText(v->dig, v->ndig, nullptr, 0, 16);
        if (len + 1 > room) {
            std::free(hex);
            room = len + 1;
            hex = static_cast<char*>(checkedAlloc(room, messages.outOfMemory));
        }
        mpToText(v->dig, v->ndig, hex, len + 1, 16);
        if (std::fprintf(f, "%s=0x%s\n", s.name, hex) < 0) {
            ok = false;
            break;
        }
    }
    std::free(hex);
    if (!ok) return false;
    std::string commands = "setsep " + quotedText(settings.itemSeparator) + "\nprompt " +
                           quotedText(settings.promptText) + "\n";
    return std::fputs(commands.c_str(), f) >= 0;
}

// Writes the save text to f and flushes it; a file rewritten in place is
// then cut at the end of the new text (not emptied first, so a kill midway
// leaves it no shorter than the old text) and, on request, synced. Closes
// f. 0 or the errno of the first failure.
int writeAndClose(std::FILE* f, bool truncate, bool sync) {
    bool ok = writeVars(f) && std::fflush(f) == 0;
    if (ok && truncate) {
        off_t end = ftello(f);
        ok = end >= 0 && ftruncate(fileno(f), end) == 0;
    }
    if (ok && sync) ok = fsync(fileno(f)) == 0 || errno == EINVAL;
    int err = ok ? 0 : errno;
    if (std::fclose(f) != 0 && ok) err = errno;
    return err;
}

// The save text through an open descriptor, which this takes over.
int writeThrough(int fd, bool truncate, bool sync) {
    std::FILE* f = fdopen(fd, "w");
    if (f == nullptr) {
        int err = errno;
        close(fd);
        return err;
    }
    return writeAndClose(f, truncate, sync);
}

// A regular file rewritten through the descriptor its open gave.
int writeInPlace(int fd) {
    return writeThrough(fd, true, true);
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// 1 or 2 when st is the file the program's own standard output or error
// writes to, -1 otherwise.
int ownStream(const struct stat& st) {
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat out;
        if (fstat(fd, &out) == 0 && sameFile(out, st)) return fd;
    }
    return -1;
}

// A descriptor, closed when it goes out of scope.
struct ownedFd {
    int fd;
    ~ownedFd() {
        if (fd >= 0) close(fd);
    }
};

#ifdef O_PATH
constexpr int folderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// A new private file ".zolt_save.XXXXXX" in the folder dir, its name in
// temp; -1 with errno on failure. mkstemp works on paths only, and the
// folder must be the one held open. The six characters come from a
// splitmix64 mix of the clock, the process and a count; O_EXCL makes a
// guessed name cost a retry, never a file of someone else's.
int makeTemp(int dir, std::string& temp) {
    static constexpr char letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::uint64_t count = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        std::uint64_t z = static_cast<std::uint64_t>(now.tv_nsec) ^
                          (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
                          (static_cast<std::uint64_t>(getpid()) << 20) ^
                          (++count * 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        z ^= z >> 31;
        temp = ".zolt_save.";
        for (int i = 0; i < 6; ++i, z >>= 6) temp += letters[z % 62];
        int fd = openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Atomic replacement of the regular file that the open of name reached (fd,
// st): the text goes to a temporary file in the folder of that file, with
// its mode and, where permitted, its owner, and is renamed over it once
// written and synced, so a save that fails or is killed at any point leaves
// the old text whole. The folder is found by resolving name's links, which
// happens after the open; so the folder is held open and must hold the
// opened file under the resolved name, or a link swapped in meanwhile could
// send the rename onto another file. The kernel's link checks were the
// open's. Where the rename cannot be done (the name leads elsewhere now,
// the folder is not writable, a sticky folder protects the entry) the file
// is rewritten through fd, as the open allows. Takes over fd; 0 or an errno.
int replaceFile(const char* name, int fd, const struct stat& st, bool created) {
    char* real = realpath(name, nullptr);
    if (real == nullptr) return writeInPlace(fd);
    std::string path = real;
    std::free(real);
    std::size_t slash = path.rfind('/');  // realpath's result is absolute
    std::string base = path.substr(slash + 1);
    ownedFd dir{open(slash == 0 ? "/" : path.substr(0, slash).c_str(), folderFlags)};
    struct stat found;
    if (dir.fd < 0 || fstatat(dir.fd, base.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0 ||
        !sameFile(found, st))
        return writeInPlace(fd);

    // A file the open created is removed again if the save fails.
    auto fail = [&](int err) {
        if (created && fstatat(dir.fd, base.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0 &&
            sameFile(found, st))
            unlinkat(dir.fd, base.c_str(), 0);
        close(fd);
        return err;
    };
    std::string temp;
    int tfd = makeTemp(dir.fd, temp);
    if (tfd < 0) return errno == EACCES || errno == EPERM ? writeInPlace(fd) : fail(errno);
    // chown first: it may clear the set-id bits that the fchmod then sets.
    bool owned = fchown(tfd, st.st_uid, st.st_gid) == 0 ||
                 fchown(tfd, static_cast<uid_t>(-1), st.st_gid) == 0;
    (void)owned;  // a file of another user becomes the saver's
    (void)fchmod(tfd, st.st_mode & 07777);
    int err = writeThrough(tfd, false, true);
    bool refused = false;
    if (err == 0 && renameat(dir.fd, temp.c_str(), dir.fd, base.c_str()) != 0) {
        err = errno;
        refused = err == EACCES || err == EPERM || err == EBUSY;
    }
    if (err != 0) unlinkat(dir.fd, temp.c_str(), 0);
    if (refused) return writeInPlace(fd);
    if (err != 0) return fail(err);
    close(fd);
    return 0;
}

// The save goes where an open of the name for writing goes (created if
// missing, not truncated), so the system's checks are the ones that apply:
// permissions, a link loop, link protection in sticky folders; a dangling
// link gets its target created. A regular file is replaced atomically,
// unless it is the file the program's own standard output or error is
// going to: that one is written at the stream's position, so what was
// printed before and after the save stays, in order. Anything else (a
// terminal, a pipe, a device) is written through the open descriptor.
// Returns 0 or the errno of the failure.
int writeSaveFile(const char* name) {
    std::fflush(stdout);  // the output before the save comes first
    bool created = true;
    int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0 && errno == EEXIST) {
        created = false;
        fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    }
    if (fd < 0) return errno;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int err = errno;
        close(fd);
        return err;
    }
    if (!S_ISREG(st.st_mode)) return writeThrough(fd, false, false);
    int own = ownStream(st);
    if (own < 0) return replaceFile(name, fd, st, created);
    close(fd);
    int shared = fcntl(own, F_DUPFD_CLOEXEC, 3);
    if (shared < 0) return errno;
    return writeThrough(shared, false, false);
}

}  // namespace

int saveVars(const char* filename) {
    const char* name = filename != nullptr ? filename : defaultSaveFile;
    int err = writeSaveFile(name);
    if (err != 0) {
        std::fprintf(stderr, "%s: %s\n", printableText(name).c_str(), std::strerror(err));
        return -1;
    }
    return 0;
}

// The symbol table: one fixed array of named entries, open addressing with
// linear probing, no removal and no growth. Symbols never move, so trees and
// parameter cells hold plain pointers to them. Names are malloc'ed copies.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "interp/interp.h"

symbol symtab[symtabSize];

// h = (h × 9) XOR b over the bytes, modulo 2^32, each byte taken as a signed
// char widened to 32 bits, so bytes of 128 and above set the high bits.
std::uint32_t symHash(const char* name) {
    std::uint32_t h = 0;
    for (const char* p = name; *p != '\0'; ++p) {
        auto b = static_cast<std::int32_t>(static_cast<signed char>(*p));
        h = (h * 9) ^ static_cast<std::uint32_t>(b);
    }
    return h;
}

// Linear probing from the home slot h mod symtabSize, wrapping from the last
// slot to slot 0. An empty slot ends the search and takes the new name;
// after every slot has been looked at the table is full.
symbol* symLookup(const char* name) {
    std::uint32_t slot = symHash(name) % symtabSize;
    for (int probes = 0; probes < symtabSize; ++probes) {
        symbol* s = &symtab[slot];
        if (s->name == nullptr) {
            std::size_t len = std::strlen(name) + 1;
            char* copy = static_cast<char*>(std::malloc(len));
            if (copy == nullptr) fatalError("out of space");
            std::memcpy(copy, name, len);
            s->name = copy;
            s->value = nrNew();
            s->body = nullptr;
            s->params = nullptr;
            return s;
        }
        if (std::strcmp(s->name, name) == 0) return s;
        slot = slot + 1 == symtabSize ? 0 : slot + 1;
    }
    fatalError("symbol table overflow");
}

void symtabDump() {
    std::printf("SYMTAB DUMP:\n");
    int used = 0;
    for (int i = 0; i < symtabSize; ++i) {
        const symbol& s = symtab[i];
        if (s.name == nullptr) continue;
        ++used;
        std::printf("[%d]  ", i);
        std::printf("name=%s  ", s.name);
        mpShowDecimal("value=", s.value->dig, s.value->ndig, " ");
        std::printf("ref=%p ", static_cast<void*>(s.value));
        std::printf("\n");
    }
    std::printf("%d symbols in symtab\n", used);
}

// At exit: every slot gives back its name, value, function body and
// parameters and is empty again.
void symtabFreeNames() {
    for (symbol& s : symtab) {
        if (s.name == nullptr) continue;
        std::free(s.name);
        if (s.value != nullptr) nrRelease(&s.value);
        freeTree(s.body);
        freeParams(s.params);
        s = symbol{};
    }
}

// ---- The save file ---------------------------------------------------------------

namespace {

constexpr const char* defaultSaveFile = "zolt_dat.txt";

// The string literal that the scanner reads back as text. Its strings know
// no escaped quote, so the quote is the kind the text does not hold; the
// backslash and the control characters that have an escape are escaped,
// every other byte stands for itself. A text with both kinds of quote has
// no literal at all and is written between single quotes as it is.
// The characters written as a backslash and a letter, and their letters.
constexpr char escaped[] = "\\\n\t\r\a\b\f\v";
constexpr char escapeLetters[] = "\\ntrabfv";

std::string quotedText(const char* text) {
    bool hasSingle = std::strchr(text, '\'') != nullptr;
    bool hasDouble = std::strchr(text, '"') != nullptr;
    if (hasSingle && hasDouble) return std::string("'") + text + "'";
    char quote = hasSingle ? '"' : '\'';
    std::string out(1, quote);
    for (const char* p = text; *p != '\0'; ++p) {
        const char* e = std::strchr(escaped, *p);
        if (e != nullptr) {
            out += '\\';
            out += escapeLetters[e - escaped];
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
            hex = static_cast<char*>(std::malloc(room));
            if (hex == nullptr) fatalError("Out of memory");
        }
        mpToText(v->dig, v->ndig, hex, len + 1, 16);
        if (std::fprintf(f, "%s=0x%s\n", s.name, hex) < 0) {
            ok = false;
            break;
        }
    }
    std::free(hex);
    if (!ok) return false;
    std::string settings =
        "setsep " + quotedText(itemSeparator) + "\nprompt " + quotedText(promptText) + "\n";
    return std::fputs(settings.c_str(), f) >= 0;
}

// Writes, flushes and closes f; 0 or the errno of the first failure.
int writeAndClose(std::FILE* f, bool sync) {
    bool ok =
        writeVars(f) && std::fflush(f) == 0 && (!sync || fsync(fileno(f)) == 0 || errno == EINVAL);
    int err = ok ? 0 : errno;
    if (std::fclose(f) != 0 && ok) err = errno;
    return err;
}

// The permissions a new file gets from the process's file-creation mask.
mode_t newFileMode() {
    mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

// Atomic replacement: the file is written in full to a temporary file in
// the folder of the target, then renamed over it, so a save that fails at
// any point leaves the old file as it was. A symbolic link keeps pointing
// at the file it named, which is the one replaced. A target that is not a
// regular file (a device, a pipe) cannot be renamed over and is written in
// place. Returns 0 or the errno of the failure.
int writeSaveFile(const char* name) {
    if (*name == '\0') return ENOENT;
    struct stat st;
    bool exists = stat(name, &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        std::FILE* f = std::fopen(name, "w");
        if (f == nullptr) return errno;
        return writeAndClose(f, false);
    }

    // A file the user may not write stays protected, as an open for writing
    // would have refused it; the rename alone would not.
    if (exists && access(name, W_OK) != 0) return errno;
    std::string target = name;
    struct stat lst;
    if (exists && lstat(name, &lst) == 0 && S_ISLNK(lst.st_mode)) {
        char* real = realpath(name, nullptr);
        if (real == nullptr) return errno;
        target = real;
        std::free(real);
    }
    std::size_t slash = target.rfind('/');
    std::string temp = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) +
                       ".zolt_save.XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) return errno;
    // mkstemp makes the file private; it gets the old file's permissions, or
    // those a plain new file would have had.
    (void)fchmod(fd, exists ? static_cast<mode_t>(st.st_mode & 07777) : newFileMode());
    std::FILE* f = fdopen(fd, "w");
    int err;
    if (f == nullptr) {
        err = errno;
        close(fd);
    } else {
        err = writeAndClose(f, true);
    }
    if (err == 0 && std::rename(temp.c_str(), target.c_str()) != 0) err = errno;
    if (err != 0) unlink(temp.c_str());
    return err;
}

}  // namespace

int saveVars(const char* filename) {
    const char* name = filename != nullptr ? filename : defaultSaveFile;
    int err = writeSaveFile(name);
    if (err != 0) {
        std::fprintf(stderr, "%s: %s\n", name, std::strerror(err));
        return -1;
    }
    return 0;
}

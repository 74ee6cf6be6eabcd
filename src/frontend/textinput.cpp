// Text-mode reading for the scanner's file buffers. Files are read as text:
// a carriage return directly before a line feed is not passed on, every
// other byte is, NUL bytes included.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "frontend/frontend.h"
#include "frontend/scansupport.h"
#include "interp/interp.h"

namespace {

// A terminal: one byte at a time up to and including the line feed, so that
// a line is evaluated before the next one is asked for.
int readLine(std::FILE* in, char* buf, int max) {
    int n = 0;
    int c = 0;
    while (n < max && (c = std::getc(in)) != EOF) {
        if (c == '\r') {
            int next = std::getc(in);
            if (next == '\n') {
                c = '\n';
            } else if (next != EOF) {
                std::ungetc(next, in);
            }
        }
        buf[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    if (c == EOF && std::ferror(in)) return -1;
    return n;
}

// Drops each CR of buf[0, n) that a LF follows inside buf; a CR in the last
// place is kept, for the caller to decide by the byte after it. Returns the
// new length. Blocks without a CR, nearly all, are left as they are.
std::size_t dropReturns(char* buf, std::size_t n) {
    const void* cr = n != 0 ? std::memchr(buf, '\r', n) : nullptr;
    if (cr == nullptr) return n;
    std::size_t out = static_cast<std::size_t>(static_cast<const char*>(cr) - buf);
    for (std::size_t i = out; i < n; ++i) {
        if (buf[i] == '\r' && i + 1 < n && buf[i + 1] == '\n') continue;
        buf[out++] = buf[i];
    }
    return out;
}

// A script, a file or a pipe outside interactive mode: one block, read
// again when a signal interrupted it. A CR at the end of the block looks at
// the next byte of the stream, which the next read gets back.
int readBlock(std::FILE* in, char* buf, int max) {
    std::size_t got;
    errno = 0;
    while ((got = std::fread(buf, 1, static_cast<std::size_t>(max), in)) == 0 && std::ferror(in)) {
        if (errno != EINTR) return -1;
        errno = 0;
        std::clearerr(in);
    }
    std::size_t out = dropReturns(buf, got);
    if (out != 0 && buf[out - 1] == '\r') {
        int next = std::getc(in);
        if (next == '\n') {
            buf[out - 1] = '\n';
        } else if (next != EOF) {
            std::ungetc(next, in);
        }
    }
    return static_cast<int>(out);
}

// The byte that interactive reading took from its descriptor but has not
// passed on yet (-1: none): a CR that ended a read, which the next byte
// decides on, or the byte after such a CR when only one byte fitted.
int carriedByte = -1;

// One read(2) that a signal does not cut short; -1 on an error.
ssize_t readSome(int fd, char* buf, std::size_t max) {
    ssize_t got;
    while ((got = read(fd, buf, max)) < 0 && errno == EINTR) {
    }
    return got;
}

// Interactive mode on a pipe or another non-terminal: one read(2) of what the
// descriptor holds now, in blocks as large as it gives, so that a line is
// processed as soon as it arrives and a program that waits for the answer
// (a coprocess) gets it. The stream's own buffer is never used: interactive
// input is read only here.
int readAvailable(std::FILE* in, char* buf, int max) {
    int fd = fileno(in);
    for (;;) {
        std::size_t n = 0;
        if (carriedByte >= 0) {
            buf[n++] = static_cast<char>(carriedByte);
            carriedByte = -1;
            if (buf[0] != '\r') return 1;
        }
        if (n == static_cast<std::size_t>(max)) {
            // No room beside the carried CR: its next byte alone decides.
            char next;
            ssize_t got = readSome(fd, &next, 1);
            if (got < 0) return -1;
            if (got == 1 && next == '\n') {
                buf[0] = '\n';
            } else if (got == 1) {
                carriedByte = static_cast<unsigned char>(next);
            }
            return 1;
        }
        ssize_t got = readSome(fd, buf + n, static_cast<std::size_t>(max) - n);
        if (got < 0) return -1;
        if (got == 0) return static_cast<int>(n);  // the end: a carried CR goes as it is
        n = dropReturns(buf, n + static_cast<std::size_t>(got));
        if (buf[n - 1] == '\r') {
            carriedByte = '\r';
            --n;
        }
        if (n != 0) return static_cast<int>(n);
    }
}

}  // namespace

int readText(std::FILE* in, bool terminal, char* buf, int max) {
    if (terminal && lineEditor != nullptr && fileno(in) == STDIN_FILENO) {
        return lineEditor(buf, max);
    }
    if (terminal) return readLine(in, buf, max);
    return settings.inputMode == inputKind::interactive ? readAvailable(in, buf, max)
                                                        : readBlock(in, buf, max);
}

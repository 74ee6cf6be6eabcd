// Text-mode reading for the scanner's file buffers. Files are read as text:
// a carriage return directly before a line feed is not passed on, every
// other byte is, NUL bytes included.
#include <cerrno>
#include <cstring>

#include "frontend/scansupport.h"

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

// Anything else: one block, read again when a signal interrupted it.
int readBlock(std::FILE* in, char* buf, int max) {
    std::size_t got;
    errno = 0;
    while ((got = std::fread(buf, 1, static_cast<std::size_t>(max), in)) == 0 && std::ferror(in)) {
        if (errno != EINTR) return -1;
        errno = 0;
        std::clearerr(in);
    }
    // Drop each CR that a LF follows; a CR at the end of the block looks at
    // the next byte of the stream, which the next read gets back.
    // Blocks without a CR, nearly all, are passed on as read.
    const void* cr = got != 0 ? std::memchr(buf, '\r', got) : nullptr;
    if (cr == nullptr) return static_cast<int>(got);
    std::size_t out = static_cast<std::size_t>(static_cast<const char*>(cr) - buf);
    for (std::size_t i = out; i < got; ++i) {
        if (buf[i] == '\r') {
            if (i + 1 < got) {
                if (buf[i + 1] == '\n') continue;
            } else {
                int next = std::getc(in);
                if (next == '\n') {
                    buf[out++] = '\n';
                    continue;
                }
                if (next != EOF) std::ungetc(next, in);
            }
        }
        buf[out++] = buf[i];
    }
    return static_cast<int>(out);
}

}  // namespace

int readText(std::FILE* in, bool terminal, char* buf, int max) {
    return terminal ? readLine(in, buf, max) : readBlock(in, buf, max);
}

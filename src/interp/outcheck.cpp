// Failed writes to standard output. Every result goes through the buffered
// C stream, which only records that a write failed; the end of every
// top-level line looks (a definition's and a skipped line's too) and the
// program's end looks at the flush and the close, so that output lost to a
// full disk or a bad device is reported and ends the program with status 1
// instead of passing for success.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "interp/interp.h"

namespace {

bool outputLost = false;

// The report, on the first failure only. The stream keeps no reason of its
// own, so the reason is errno as the failed write or a later call left it;
// a reason cleared since is given as an input/output error.
void noteLostOutput(int error) {
    if (outputLost) return;
    outputLost = true;
    std::fprintf(stderr, "zolt: standard output: %s\n", std::strerror(error != 0 ? error : EIO));
}

}  // namespace

bool outputFailed() {
    if (!outputLost && std::ferror(stdout)) noteLostOutput(errno);
    return outputLost;
}

bool lineOutputFailed() {
    if (settings.inputMode == inputKind::interactive) std::fflush(stdout);
    return outputFailed();
}

int closeOutput(int status) {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) noteLostOutput(errno);
    // A standard output that was never open loses nothing when nothing was
    // written to it.
    errno = 0;
    if (std::fclose(stdout) != 0 && errno != EBADF) noteLostOutput(errno);
    return outputLost ? 1 : status;
}

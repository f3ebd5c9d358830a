// The standard streams on POSIX.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "posix_files.h"
#include "posix_streams.h"

namespace vesk {
namespace {

// One write under the stream's lock, after what the host left in it; text
// that can't be written is dropped, and the host's error flag on the
// stream stays as it was. False when a write failed.
bool writeWhole(const char* text, size_t length) {
  flockfile(stdout);
  const bool hostSawError = ferror(stdout) != 0;
  bool failed = fflush(stdout) != 0;
  if (failed) {
    __fpurge(stdout);
    if (!hostSawError) clearerr(stdout);
  }
  // Past the stream, whose buffer might split a block of lines in two.
  if (writeAll(STDOUT_FILENO, text, length) < length) failed = true;
  funlockfile(stdout);
  return !failed;
}

// A stream of its own on a copy of a standard descriptor.
FILE* copyOf(int standard, const char* mode) {
  const int fd = fcntl(standard, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (fd < 0) return nullptr;
  FILE* stream = fdopen(fd, mode);
  if (stream == nullptr) close(fd);
  return stream;
}

}  // namespace

OutputTraits posixOutputTraits() {
  struct stat st;
  OutputTraits traits;
  if (fstat(STDOUT_FILENO, &st) != 0) {
    traits.canBreak = true;
    return traits;
  }
  traits.canBreak = S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
  traits.interactive = S_ISCHR(st.st_mode) && isatty(STDOUT_FILENO) == 1;
  return traits;
}

bool writePosixOutput(const char* text, size_t length, bool canBreak) {
  if (!canBreak) return writeWhole(text, length);
  // Blocked for this write, so that SIGPIPE can't end the host.
  sigset_t pipeSignal, previous, pending;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  // Only a host that blocks SIGPIPE itself can have one pending already.
  bool pipeWasPending = sigismember(&previous, SIGPIPE) == 1 && sigpending(&pending) == 0 &&
                        sigismember(&pending, SIGPIPE) == 1;
  const bool written = writeWhole(text, length);
  const int error = errno;  // why, for the caller
  if (!written && !pipeWasPending) {
    const timespec noWait = {0, 0};
    sigtimedwait(&pipeSignal, nullptr, &noWait);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return written;
}

FILE* silencePosixStreams() {
  (void)std::fflush(stdout);
  FILE* kept = copyOf(STDOUT_FILENO, "w");
  // Reopened in place; should that fail, the stream is closed, which is
  // silent too.
  (void)!std::freopen("/dev/null", "w", stdout);
  return kept;
}

FILE* posixStandardInput() { return copyOf(STDIN_FILENO, "rb"); }

FILE* takePosixStandardOutput() {
  (void)std::fflush(stdout);
  FILE* kept = copyOf(STDOUT_FILENO, "wb");
  if (kept != nullptr) (void)dup2(STDERR_FILENO, STDOUT_FILENO);
  return kept;
}

}  // namespace vesk

// The standard streams on Windows: progress lines, the silenced host, and
// archive data read from standard input or written to standard output.
#include <fcntl.h>
#include <io.h>

#include "windows_services.h"

namespace vesk {
namespace {

// A binary stream of its own on a copy of descriptor fd, so that what later
// happens to fd leaves it as it is; nullptr when fd is not open.
FILE* copyOfDescriptor(int fd, const char* mode) {
  const int copy = _dup(fd);
  if (copy < 0) return nullptr;
  (void)_setmode(copy, _O_BINARY);
  FILE* stream = _fdopen(copy, mode);
  if (stream == nullptr) {
    _close(copy);
    return nullptr;
  }
  return aboveStandardStreams(stream, mode);
}

}  // namespace

// Windows raises no signal for a broken pipe: a failed write just fails.
OutputTraits windowsOutputTraits() {
  OutputTraits traits;
  traits.interactive = _isatty(_fileno(stdout)) != 0;
  return traits;
}

bool writeWindowsOutput(const char* text, size_t length) {
  _lock_file(stdout);
  // A line that can't be written is dropped; the host's own error flag on
  // the stream stays as it was.
  const bool hostSawError = std::ferror(stdout) != 0;
  // Flushing first leaves the whole line in the buffer for one write.
  std::fflush(stdout);
  const bool written = std::fwrite(text, 1, length, stdout) == length && std::fflush(stdout) == 0;
  if (!hostSawError) std::clearerr(stdout);
  _unlock_file(stdout);
  return written;
}

FILE* silenceWindowsStreams() {
  std::fflush(stdout);
  int kept = _dup(_fileno(stdout));
  (void)!std::freopen("NUL", "w", stdout);
  return kept < 0 ? nullptr : _fdopen(kept, "w");
}

FILE* windowsStandardInput() { return copyOfDescriptor(0, "rb"); }

FILE* takeWindowsStandardOutput() {
  std::fflush(stdout);
  FILE* taken = copyOfDescriptor(1, "wb");
  if (taken == nullptr) return nullptr;
  // Lines printed from now on must never reach the archive data: with no
  // standard error to take them, they go nowhere.
  if (_dup2(2, 1) != 0) (void)!std::freopen("NUL", "w", stdout);
  return taken;
}

// _isatty holds for any character device, NUL too; only a console has a
// console mode.
bool isWindowsTerminal(FILE* stream) {
  const int fd = _fileno(stream);
  DWORD mode;
  return fd >= 0 && _isatty(fd) != 0 &&
         GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &mode) != 0;
}

}  // namespace vesk

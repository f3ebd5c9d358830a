// Copies between descriptors where the system has no kernel copy that we
// use: reads and writes through a buffer, by offset where one is given.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "system_calls.h"

namespace vesk {
namespace {

// As large as the caller's own pieces, so as many calls as its copy makes.
constexpr uint64_t kPieceBytes = uint64_t{256} * 1024;

ssize_t readSome(int fd, off_t* offset, char* buffer, size_t count) {
  for (;;) {
    const ssize_t n = offset != nullptr ? pread(fd, buffer, count, *offset) : read(fd, buffer, count);
    if (n >= 0 || errno != EINTR) return n;
  }
}

ssize_t writeSome(int fd, off_t* offset, const char* data, size_t count) {
  for (;;) {
    const ssize_t n = offset != nullptr ? pwrite(fd, data, count, *offset) : write(fd, data, count);
    if (n >= 0 || errno != EINTR) return n;
  }
}

}  // namespace

uint64_t moveRange(int from, off_t* in, int to, off_t* out, uint64_t count) {
  std::vector<char> buffer(static_cast<size_t>(std::min(count, kPieceBytes)));
  uint64_t moved = 0;
  while (moved < count) {
    const ssize_t filled =
        readSome(from, in, buffer.data(), static_cast<size_t>(std::min<uint64_t>(count - moved, buffer.size())));
    // 0 at the end of the source; -1 where reading failed, which the
    // caller's copy then meets itself.
    if (filled <= 0) break;
    if (in != nullptr) *in += filled;
    ssize_t written = 0;
    while (written < filled) {
      const ssize_t n = writeSome(to, out, buffer.data() + written, static_cast<size_t>(filled - written));
      if (n <= 0) break;
      if (out != nullptr) *out += n;
      written += n;
    }
    moved += static_cast<uint64_t>(written);
    if (written < filled) {
      // What could not be written is read again by the caller's copy.
      giveBack(from, in, filled - written);
      break;
    }
  }
  return moved;
}

}  // namespace vesk

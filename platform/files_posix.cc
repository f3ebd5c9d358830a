// The files service on POSIX: opens under the sharing rules (flock locks,
// shared for reading, exclusive otherwise, never waited for) and writes.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "posix_files.h"
#include "system_calls.h"

namespace vesk {
namespace {

struct StreamMode {
  int flags;
  bool shared;
  bool truncate;
};

bool parseMode(const char* mode, StreamMode* parsed) {
  if (std::strcmp(mode, "rb") == 0) {
    *parsed = {O_RDONLY, true, false};
  } else if (std::strcmp(mode, "wb") == 0) {
    *parsed = {O_WRONLY | O_CREAT, false, true};
  } else if (std::strcmp(mode, "rb+") == 0) {
    *parsed = {O_RDWR, false, false};
  } else if (std::strcmp(mode, "wb+") == 0) {
    *parsed = {O_RDWR | O_CREAT, false, true};
  } else {
    return false;
  }
  return true;
}

}  // namespace

int moveAboveStandardStreams(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close(fd);
  return moved;
}

int openLockedAt(int directory, const char* name, const char* modeText, Reach reach, uint64_t* size) {
  StreamMode mode;
  if (!parseMode(modeText, &mode)) {
    errno = EINVAL;
    return -1;
  }
  // Non-blocking, so that a FIFO at this path cannot hang the open; the flag
  // stays, as it changes nothing for the regular files that pass.
  const int flags = mode.flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (reach == Reach::kThroughLinks ? 0 : O_NOFOLLOW);
  const int lock = (mode.shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
  int fd = -1;
  if ((flags & O_CREAT) != 0) {
    // A file this call creates is regular and empty: nothing to check.
    fd = moveAboveStandardStreams(openat(directory, name, flags | O_EXCL, 0666));
    if (fd >= 0) {
      *size = 0;
      if (flock(fd, lock) == 0) return fd;
      close(fd);
      return -1;
    }
    if (errno != EEXIST) return -1;
  }
  fd = moveAboveStandardStreams(openat(directory, name, flags, 0666));
  if (fd < 0) return -1;
  // A listed file's kind comes from its listing and its size from reading
  // it: the query saved is one per file of a tree.
  struct stat st = {};
  bool usable = reach == Reach::kListedFile || (fstat(fd, &st) == 0 && S_ISREG(st.st_mode));
  if (usable && reach == Reach::kOnlyItself && st.st_nlink > 1) {
    close(fd);
    errno = EMLINK;
    return -1;
  }
  usable = usable && flock(fd, lock) == 0;
  // Truncating only once the lock is ours leaves others' files whole. An
  // empty file is left alone: ext4 flushes a file truncated to zero when it
  // is closed, which would make every new file cost a disk write.
  if (usable && mode.truncate && st.st_size > 0) usable = ftruncate(fd, 0) == 0;
  if (!usable) {
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  *size = mode.truncate ? 0 : static_cast<uint64_t>(st.st_size);
  return fd;
}

int openPosixInput(const std::string& path) {
  // Non-blocking, so that a FIFO with no writer yet opens; reading it then
  // waits for its bytes as usual.
  const int fd = moveAboveStandardStreams(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd < 0) return -1;
  struct stat st;
  const bool known = fstat(fd, &st) == 0;
  int error = known && S_ISDIR(st.st_mode) ? EISDIR : 0;
  if (error == 0 && (!known || (S_ISREG(st.st_mode) ? flock(fd, LOCK_SH | LOCK_NB) : fcntl(fd, F_SETFL, 0)) != 0)) {
    error = errno;
  }
  if (error == 0) return fd;
  close(fd);
  errno = error;
  return -1;
}

size_t writeAll(int fd, const char* data, size_t count) {
  size_t written = 0;
  while (written < count) {
    const ssize_t n = write(fd, data + written, count - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  return written;
}

void giveBack(int from, off_t* in, off_t count) {
  if (in != nullptr) {
    *in -= count;
  } else {
    (void)lseek(from, -count, SEEK_CUR);
  }
}

}  // namespace vesk

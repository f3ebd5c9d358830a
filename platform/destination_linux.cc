// Names beneath a destination with Linux's own calls: openat2 (5.6 on)
// resolves a whole path beneath a directory in one call, and O_PATH opens
// a directory, or the link that stands in its place, only to reach names.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include "posix_files.h"
#include "system_calls.h"

namespace vesk {
namespace {

// Set once the kernel has refused openat2 (before 5.6, or a filter).
std::atomic<bool> withoutOpenat2{false};

// Checks a descriptor opened with O_PATH|O_NOFOLLOW: -1 with ELOOP for a
// link, ENOTDIR for anything but a directory.
int asDirectory(int fd) {
  struct stat st;
  if (fd < 0) return -1;
  const bool known = fstat(fd, &st) == 0;
  if (known && S_ISDIR(st.st_mode)) return fd;
  const int error = known && S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
  close(fd);
  errno = error;
  return -1;
}

}  // namespace

int openDirectoryToSearch(int directory, const char* name, bool followLink) {
  if (followLink) return moveAboveStandardStreams(openat(directory, name, O_PATH | O_DIRECTORY | O_CLOEXEC));
  return asDirectory(moveAboveStandardStreams(openat(directory, name, O_PATH | O_NOFOLLOW | O_CLOEXEC)));
}

int openDirectoryBeneath(int base, const std::string& relative) {
  if (!withoutOpenat2.load(std::memory_order_relaxed)) {
    open_how how = {};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = syscall(SYS_openat2, base, relative.c_str(), &how, sizeof how);
    if (fd >= 0 || errno != ENOSYS) return moveAboveStandardStreams(static_cast<int>(fd));
    withoutOpenat2.store(true, std::memory_order_relaxed);
  }
  return walkDirectoriesBeneath(base, relative);
}

}  // namespace vesk

// Names beneath a destination with what every POSIX system has: a walk of
// the components, each opened with O_NOFOLLOW.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "posix_files.h"
#include "system_calls.h"

namespace vesk {
namespace {

// A directory opened only to search it where the system has O_SEARCH (the
// BSDs, macOS); elsewhere reading it is what lets it be opened.
#if defined(O_SEARCH)
constexpr int kToSearch = O_SEARCH;
#else
constexpr int kToSearch = O_RDONLY;
#endif

}  // namespace

int openDirectoryToSearch(int directory, const char* name, bool followLink) {
  const int fd = openat(directory, name, kToSearch | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
  if (fd >= 0 || followLink) return moveAboveStandardStreams(fd);
  // Systems tell a link here as ELOOP, EMLINK or, with O_DIRECTORY, as
  // ENOTDIR: looked at again, a link is told as ELOOP.
  const int error = errno;
  struct stat st;
  errno = fstatat(directory, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode) ? ELOOP : error;
  return -1;
}

int openDirectoryBeneath(int base, const std::string& relative) { return walkDirectoriesBeneath(base, relative); }

}  // namespace vesk

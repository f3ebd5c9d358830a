// Reading ahead on Linux: a read that may not wait tells whether the file is
// in memory already, for one call, before the kernel is asked to read it.
#include <fcntl.h>
#include <sys/uio.h>

#include "system_calls.h"

namespace vesk {

bool askToRead(int fd, off_t offset, off_t count) {
  char first;
  iovec into = {&first, 1};
  const ssize_t held = preadv2(fd, &into, 1, offset, RWF_NOWAIT);
  if (held >= 0) return false;  // in memory, or nothing there
  return posix_fadvise(fd, offset, count, POSIX_FADV_WILLNEED) == 0;
}

}  // namespace vesk

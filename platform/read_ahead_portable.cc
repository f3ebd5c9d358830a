// Reading ahead where POSIX alone is at hand: the kernel is asked each time,
// as nothing tells whether the file is in memory already.
#include <fcntl.h>

#include "system_calls.h"

namespace vesk {

bool askToRead(int fd, off_t offset, off_t count) {
  return posix_fadvise(fd, offset, count, POSIX_FADV_WILLNEED) == 0;
}

}  // namespace vesk

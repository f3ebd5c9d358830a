/*
 * Adapts a host's read function, and its seek function where given, to SequentialFile, counting
 * delivered bytes in position_ so that skip can turn a relative move into the absolute offset the
 * host's seek takes.
 */
#include "callback_file.h"

#include <algorithm>

namespace vesk {

size_t CallbackFile::read(char* buffer, size_t count) {
  size_t got = 0;
  while (got < count) {
    const long long arrived = read_(context_, buffer + got, count - got);
    // More than it was offered is a host's fault, told as a failed read.
    if (arrived <= 0 || static_cast<unsigned long long>(arrived) > count - got) break;
    got += static_cast<size_t>(arrived);
  }
  // Only bytes delivered are counted, so after a short read position_ still matches where the host
  // stands.
  position_ += static_cast<int64_t>(got);
  return got;
}

bool CallbackFile::skip(int64_t count) {
  if (seek_ != nullptr) {
    // At 1024, skipping 512 asks the host for offset 1536.
    if (seek_(context_, position_ + count) != 0) return false;
    position_ += count;
    return true;
  }
  // Without seek, bytes are read and dropped in 4096-byte steps; a short read means the archive
  // ended first.
  char passed[4096];
  while (count > 0) {
    const size_t step = static_cast<size_t>(std::min<int64_t>(count, sizeof passed));
    if (read(passed, step) < step) return false;
    count -= static_cast<int64_t>(step);
  }
  return count == 0;
}

}  // namespace vesk

#include "callback_source.h"

namespace vesk {

size_t CallbackSource::read(char* buffer, size_t count) {
  size_t got = 0;
  while (got < count) {
    const long long arrived = read_(context_, buffer + got, count - got);
    // More than it was offered is a host's fault, told as a failed read.
    if (arrived <= 0 || static_cast<unsigned long long>(arrived) > count - got) break;
    got += static_cast<size_t>(arrived);
  }
  position_ += static_cast<int64_t>(got);
  return got;
}

bool CallbackSource::seek(int64_t offset) {
  if (seek_ == nullptr || seek_(context_, offset) != 0) return false;
  position_ = offset;
  return true;
}

}  // namespace vesk

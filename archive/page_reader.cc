#include "page_reader.h"

#include <algorithm>
#include <cstring>

namespace vesk {
namespace {

// The unit the page cache reads anyway.
constexpr size_t kPageBytes = 4096;

}  // namespace

PageReader::PageReader(const RandomAccessFile& archive, int64_t size)
    : archive_(archive), size_(size), page_(kPageBytes) {}

size_t PageReader::read(char* buffer, size_t count) {
  size_t done = 0;
  while (done < count) {
    const int64_t inPage = position_ - pageAt_;
    if (inPage >= 0 && inPage < static_cast<int64_t>(pageBytes_)) {
      const size_t taken = std::min(count - done, pageBytes_ - static_cast<size_t>(inPage));
      std::memcpy(buffer + done, page_.data() + inPage, taken);
      done += taken;
      position_ += static_cast<int64_t>(taken);
      continue;
    }
    // A read as large as a page goes straight to the caller's buffer.
    if (count - done >= kPageBytes) {
      const size_t arrived = archive_.readAt(position_, buffer + done, count - done);
      bytesRead_ += static_cast<int64_t>(arrived);
      position_ += static_cast<int64_t>(arrived);
      return done + arrived;
    }
    // Pages start on the page cache's own bounds.
    pageAt_ = position_ - position_ % static_cast<int64_t>(kPageBytes);
    pageBytes_ = archive_.readAt(pageAt_, page_.data(), kPageBytes);
    bytesRead_ += static_cast<int64_t>(pageBytes_);
    if (position_ - pageAt_ >= static_cast<int64_t>(pageBytes_)) break;  // the end, or a failed read
  }
  return done;
}

bool PageReader::skip(int64_t count) {
  if (count < 0 || count > remaining()) return false;
  position_ += count;
  return true;
}

uint64_t PageReader::copyTo(File& to, uint64_t count) {
  const uint64_t copied = archive_.copyAt(position_, to, count);
  position_ += static_cast<int64_t>(copied);
  return copied;
}

}  // namespace vesk

// An archive read front to back through its reads by offset, one page at a
// time: passing data costs no read at all, and a header costs the page that
// holds it, where a stream would fill its whole buffer after each seek.
#ifndef VESK_ARCHIVE_PAGE_READER_H_
#define VESK_ARCHIVE_PAGE_READER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive_files.h"

namespace vesk {

class PageReader : public SequentialFile {
 public:
  // Reads archive, which outlives this object, from its start; size is
  // its length in bytes.
  PageReader(const RandomAccessFile& archive, int64_t size);

  size_t read(char* buffer, size_t count) override;
  bool skip(int64_t count) override;
  int64_t position() override { return position_; }
  int64_t remaining() override { return size_ - position_; }
  uint64_t copyTo(File& to, uint64_t count) override;
  const RandomAccessFile* byOffset() override { return &archive_; }

  // The bytes read from the archive so far.
  int64_t bytesRead() const { return bytesRead_; }

 private:
  const RandomAccessFile& archive_;
  int64_t size_;
  int64_t position_ = 0;
  std::vector<char> page_;
  int64_t pageAt_ = 0;     // where page_ starts in the archive
  size_t pageBytes_ = 0;   // how much of it holds the archive's bytes
  int64_t bytesRead_ = 0;
};

}  // namespace vesk

#endif  // VESK_ARCHIVE_PAGE_READER_H_

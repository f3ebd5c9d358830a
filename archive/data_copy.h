// Copies a source file's bytes into its data records.
#ifndef VESK_ARCHIVE_DATA_COPY_H_
#define VESK_ARCHIVE_DATA_COPY_H_

#include <cstdint>
#include <cstdio>
#include <memory>

namespace vesk {

// What a large file's copy asks the system to read ahead of it.
constexpr int64_t kAskedAhead = int64_t{4} << 20;

class ArchiveWriter;
class File;

// Memory for the first bytes of source files, kept across files.
class HeadBuffer {
 public:
  HeadBuffer();
  char* data() { return bytes_.get(); }
  static size_t size();

 private:
  std::unique_ptr<char[]> bytes_;
};

// What a file's data records hold of it.
struct StoredData {
  uint64_t size = 0;  // as its record says
  uint64_t held = 0;  // the file's own bytes; zeros stand for the rest
  bool grew = false;  // it holds more than size
  bool readFailed = false;
  // Its records hold the file as it is.
  bool whole() const { return held == size && !grew && !readFailed; }
};

// A source file read before its record is written. Where its size is not
// known yet, a first read that ends early tells it, so that a small file
// needs no query of its own; a larger one is asked.
class SourceData {
 public:
  // knownSize is nullptr where the listing could not tell the size. Where
  // sizeFromData, a file that the first read holds whole takes the size of
  // what it held, whatever the listing said (a size that lies, a file that
  // changed since): it is stored as it is, at no cost.
  SourceData(File& source, const uint64_t* knownSize, HeadBuffer& head, bool sizeFromData = false);

  uint64_t size() const { return size_; }

  // Writes exactly the data of the file archive has begun, size bytes: a
  // file that shrank is padded with zeros, one that grew is cut. With
  // askAhead, a large file's next piece is asked of the system while one
  // is copied.
  StoredData copyTo(ArchiveWriter& archive, bool askAhead = false);

 private:
  File& source_;
  HeadBuffer& head_;
  size_t held_;  // bytes in head_
  bool ended_;   // the first read met the file's end
  uint64_t size_;
};

}  // namespace vesk

#endif  // VESK_ARCHIVE_DATA_COPY_H_

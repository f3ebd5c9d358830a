// Copies a source file's bytes into its data records.
#ifndef VESK_ARCHIVE_DATA_COPY_H_
#define VESK_ARCHIVE_DATA_COPY_H_

#include <cstdint>
#include <cstdio>
#include <memory>

#include "outcome.h"

namespace vesk {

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

// A source file read before its record is written. Where its size is not
// known yet, a first read that ends early tells it, so that a small file
// needs no query of its own; a larger one is asked.
class SourceData {
 public:
  // knownSize is nullptr where the listing could not tell the size.
  SourceData(File& source, const uint64_t* knownSize, HeadBuffer& head);

  uint64_t size() const { return size_; }

  // Writes exactly the data records that size announces: a file that shrank
  // is padded with zeros, one that grew is cut; either counts as not packed.
  VeskError copyTo(FILE* archive);

 private:
  File& source_;
  HeadBuffer& head_;
  size_t held_;  // bytes in head_
  bool ended_;   // the first read met the file's end
  uint64_t size_;
};

}  // namespace vesk

#endif  // VESK_ARCHIVE_DATA_COPY_H_

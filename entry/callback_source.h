// An archive a host reads for the library through VeskReadFunction and,
// where it can, moves in through VeskSeekFunction.
#ifndef VESK_ENTRY_CALLBACK_SOURCE_H_
#define VESK_ENTRY_CALLBACK_SOURCE_H_

#include <cstdint>

#include "VeskReader.h"
#include "byte_source.h"

namespace vesk {

class CallbackSource : public ByteSource {
 public:
  CallbackSource(VeskReadFunction read, VeskSeekFunction seek, void* context)
      : read_(read), seek_(seek), context_(context) {}

  // Calls read until count bytes came, it gave 0, or it failed.
  size_t read(char* buffer, size_t count) override;
  bool canRead() const { return read_ != nullptr; }
  bool canSeek() const { return seek_ != nullptr; }
  // To offset bytes from where the archive began; false where seek failed.
  bool seek(int64_t offset);
  int64_t position() const { return position_; }

 private:
  VeskReadFunction read_;
  VeskSeekFunction seek_;
  void* context_;
  int64_t position_ = 0;
};

}  // namespace vesk

#endif  // VESK_ENTRY_CALLBACK_SOURCE_H_

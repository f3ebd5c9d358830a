// An archive a host reads for the library through VeskReadFunction and,
// where it can, moves in through VeskSeekFunction.
#ifndef VESK_ENTRY_CALLBACK_FILE_H_
#define VESK_ENTRY_CALLBACK_FILE_H_

#include <cstdint>

#include "VeskReader.h"
#include "env.h"

namespace vesk {

class CallbackFile : public SequentialFile {
 public:
  CallbackFile(VeskReadFunction read, VeskSeekFunction seek, void* context)
      : read_(read), seek_(seek), context_(context) {}

  // Calls read until count bytes came, it gave 0, or it failed.
  size_t read(char* buffer, size_t count) override;
  // By seek where the host gave one; else forward only, by reading.
  bool skip(int64_t count) override;
  // Counted from where the archive began; -1 where the host can't seek,
  // so that nothing relies on coming back.
  int64_t position() override { return seek_ != nullptr ? position_ : -1; }
  int64_t remaining() override { return -1; }
  uint64_t copyTo(File&, uint64_t) override { return 0; }
  const RandomAccessFile* byOffset() override { return nullptr; }

 private:
  VeskReadFunction read_;
  VeskSeekFunction seek_;
  void* context_;
  int64_t position_ = 0;
};

}  // namespace vesk

#endif  // VESK_ENTRY_CALLBACK_FILE_H_

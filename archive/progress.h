// Progress lines on standard output, each written whole.
#ifndef VESK_ARCHIVE_PROGRESS_H_
#define VESK_ARCHIVE_PROGRESS_H_

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "env.h"
#include "outcome.h"

namespace vesk {

// The progress output of one call, which asks once what standard output is.
// A terminal gets each line at once; anything else gets whole lines in
// blocks, so that a tree of many small files costs few writes. Lines that
// can't be written are dropped; a reporter hears of it once.
class Progress {
 public:
  // Where shown is false, every line is dropped unwritten.
  Progress(Env* env, Reporter* reporter, bool shown = true);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // One line, the parts joined as they stand; the last part ends it.
  void line(std::initializer_list<std::string_view> parts);

  // Writes out the lines held back, before anything else may show.
  void flush();

 private:
  Env* env_;
  Reporter* reporter_;
  OutputTraits output_;
  bool shown_;
  bool lost_ = false;
  std::string held_;
};

// A number's decimal text, without a call to the printf family, which
// would cost more than the rest of a small file's line.
class Decimal {
 public:
  explicit Decimal(int64_t value);
  std::string_view text() const { return std::string_view(digits_, length_); }

 private:
  char digits_[24];
  size_t length_;
};

}  // namespace vesk

#endif  // VESK_ARCHIVE_PROGRESS_H_

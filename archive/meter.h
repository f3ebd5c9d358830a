// Counters of how far a call has come, for a display of its progress.
#ifndef VESK_ARCHIVE_METER_H_
#define VESK_ARCHIVE_METER_H_

#include <cstdint>

namespace vesk {

// Hears of each entry done, on the calling thread, in archive order. Cheap
// calls: it keeps counters and shows them at its own pace.
class Meter {
 public:
  virtual ~Meter() = default;
  // A file of so many bytes packed, extracted or passed on whole.
  virtual void fileDone(int64_t bytes) = 0;
  // The archive has been read up to here, in bytes from where the reading
  // began.
  virtual void archiveAt(int64_t bytes) = 0;
};

}  // namespace vesk

#endif  // VESK_ARCHIVE_METER_H_

// An archive's bytes from somewhere that is no stream of the system: a
// host's own read function, say.
#ifndef VESK_ARCHIVE_BYTE_SOURCE_H_
#define VESK_ARCHIVE_BYTE_SOURCE_H_

#include <cstddef>

namespace vesk {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to count bytes; fewer only at the end or on a failure.
  virtual size_t read(char* buffer, size_t count) = 0;
};

}  // namespace vesk

#endif  // VESK_ARCHIVE_BYTE_SOURCE_H_

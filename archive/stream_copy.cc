/*
 * Moves as much as it can with the archive's bulk copy once count reaches kBulkBytes, then reads
 * and writes whatever is left in chunks.
 */
#include "stream_copy.h"

#include <algorithm>
#include <vector>

#include "env.h"

namespace vesk {

int64_t moveBytes(SequentialFile& archive, File& to, int64_t count) {
  int64_t moved = 0;
  if (count >= kBulkBytes) moved = static_cast<int64_t>(archive.copyTo(to, static_cast<uint64_t>(count)));
  // The chunk is sized to what remains, up to kChunkBytes, so a bulk copy that moved everything
  // allocates nothing.
  std::vector<char> chunk(static_cast<size_t>(std::min(count - moved, kChunkBytes)));
  while (moved < count) {
    const size_t wanted = static_cast<size_t>(std::min(count - moved, static_cast<int64_t>(chunk.size())));
    const size_t arrived = archive.read(chunk.data(), wanted);
    (void)to.write(chunk.data(), arrived);  // failures show when it is closed
    moved += static_cast<int64_t>(arrived);
    // A short read means the archive ended or failed, so the loop stops there.
    if (arrived < wanted) break;
  }
  return moved;
}

}  // namespace vesk

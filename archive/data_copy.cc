#include "data_copy.h"

#include <algorithm>

#include "archive_writer.h"
#include "env.h"
#include "stream_copy.h"

namespace vesk {
namespace {

// Moves the source's bytes after the first `moved` of size into the archive
// through chunk; returns how many there were in all, and in *grew whether
// the file holds more than size. Each read asks one byte past what is left,
// so that the end shows without a read of its own.
int64_t moveRestIntoArchive(File& source, ArchiveWriter& archive, int64_t size, int64_t moved, HeadBuffer& chunk,
                            bool* grew) {
  for (;;) {
    const int64_t left = size - moved;
    const size_t wanted = static_cast<size_t>(std::min<int64_t>(left + 1, static_cast<int64_t>(HeadBuffer::size())));
    const size_t arrived = source.read(chunk.data(), wanted);
    const size_t kept = static_cast<size_t>(std::min(static_cast<int64_t>(arrived), left));
    archive.piece(std::string_view(chunk.data(), kept));
    moved += static_cast<int64_t>(kept);
    *grew = static_cast<int64_t>(arrived) > left;
    if (*grew || arrived < wanted) return moved;
  }
}

}  // namespace

// Not value-initialised: a small file touches only the pages it fills.
HeadBuffer::HeadBuffer() : bytes_(new char[size()]) {}

size_t HeadBuffer::size() { return static_cast<size_t>(kChunkBytes); }

SourceData::SourceData(File& source, const uint64_t* knownSize, HeadBuffer& head, bool sizeFromData)
    : source_(source), head_(head) {
  // With the size known, one byte past it shows a file that grew.
  const size_t room = HeadBuffer::size();
  const size_t wanted =
      knownSize != nullptr ? static_cast<size_t>(std::min<uint64_t>(*knownSize + 1, room)) : room;
  held_ = source.read(head.data(), wanted);
  ended_ = held_ < wanted;
  // One that grew may still fit: the rest of the room tells.
  if (sizeFromData && !ended_ && wanted < room) {
    held_ += source.read(head.data() + held_, room - held_);
    ended_ = held_ < room;
  }
  if ((knownSize == nullptr || sizeFromData) && ended_ && !source.readFailed()) {
    size_ = held_;
  } else {
    size_ = knownSize != nullptr ? *knownSize : source.size();
  }
}

StoredData SourceData::copyTo(ArchiveWriter& archive, bool askAhead) {
  const auto size = static_cast<int64_t>(size_);
  int64_t moved = std::min(static_cast<int64_t>(held_), size);
  archive.piece(std::string_view(head_.data(), static_cast<size_t>(moved)));
  bool grew = static_cast<int64_t>(held_) > size;
  if (!grew && !ended_) {
    // Asked for a piece ahead, the disk reads more at once than the
    // kernel's own read-ahead has it read.
    while (size - moved >= kBulkBytes) {
      const int64_t piece = askAhead ? std::min(size - moved, kAskedAhead) : size - moved;
      if (askAhead) (void)source_.willNeed(static_cast<uint64_t>(moved + piece), static_cast<uint64_t>(kAskedAhead));
      const auto arrived = static_cast<int64_t>(archive.moveFrom(source_, static_cast<uint64_t>(piece)));
      moved += arrived;
      if (arrived < piece) break;
    }
    moved = moveRestIntoArchive(source_, archive, size, moved, head_, &grew);
  }
  // All a shrunk file no longer holds is zero.
  archive.padFile();
  return {size_, static_cast<uint64_t>(moved), grew, source_.readFailed()};
}

}  // namespace vesk

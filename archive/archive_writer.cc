/*
 * Writes archive records front to back, keeping count of the bytes written, the bytes the current
 * file still owes and the padding after them. Each header is checked for refusal before any byte
 * goes out. beginFile and beginData open the data, after which piece and moveFrom feed it.
 * dataWritten adds the padding zeros once the owed bytes reach zero, and padFile writes zeros for
 * whatever was never given. beginEntry notes where each entry starts, so that takeBackEntry can
 * cut it off through output_.
 */
#include "archive_writer.h"

#include <algorithm>

#include "env.h"
#include "progress.h"
#include "stream_copy.h"

namespace vesk {

static_assert(sizeof kDirectoryTag <= sizeof RawHeader::tag && sizeof kFileTag <= sizeof RawHeader::tag &&
                  sizeof kEndTag <= sizeof RawHeader::tag,
              "each tag fits its field with its terminator");
// A literal's sizeof counts its terminating NUL, so this needs eleven bytes.
static_assert(sizeof "2147483647" <= sizeof RawHeader::size, "the largest size fits its field");

WriteRefusal nameRefusal(std::string_view storedName) {
  // Length is tested first, so a name that is both too long and contains a NUL is refused as too
  // long.
  if (storedName.size() > kMaxNameLength) return WriteRefusal::kNameTooLong;
  if (storedName.find('\0') != std::string_view::npos) return WriteRefusal::kNulInName;
  return WriteRefusal::kNone;
}

WriteRefusal sizeRefusal(int64_t size) {
  return size < 0 || size > kMaxFileSize ? WriteRefusal::kSizeOutOfRange : WriteRefusal::kNone;
}

ArchiveWriter::ArchiveWriter(WritableFile& archive, ArchiveOutput* output) : archive_(archive), output_(output) {}

WriteRefusal ArchiveWriter::directory(std::string_view storedName) {
  return header(kDirectoryTag, "", storedName);
}

WriteRefusal ArchiveWriter::beginFile(std::string_view storedName, int64_t size) {
  WriteRefusal refusal = sizeRefusal(size);
  // The size is checked before the header, so a refused size writes nothing.
  if (refusal == WriteRefusal::kNone) refusal = header(kFileTag, Decimal(size).text(), storedName);
  // For size 0, openData pads at once, writing the whole data record as zeros.
  if (refusal == WriteRefusal::kNone) openData(size);
  return refusal;
}

WriteRefusal ArchiveWriter::beginData(int64_t size) {
  WriteRefusal refusal = sizeRefusal(size);
  if (refusal == WriteRefusal::kNone) refusal = recordRefusal();
  if (refusal != WriteRefusal::kNone) return refusal;
  // Marked as an entry, so takeBackEntry can drop data whose header was written elsewhere.
  beginEntry();
  openData(size);
  return WriteRefusal::kNone;
}

WriteRefusal ArchiveWriter::piece(std::string_view bytes) {
  // A piece larger than what is owed is refused whole. After the padding, left_ is 0, so any
  // non-empty piece is refused.
  if (static_cast<int64_t>(bytes.size()) > left_) return WriteRefusal::kPastFileSize;
  archive_.append(bytes.data(), bytes.size());
  dataWritten(bytes.size());
  return WriteRefusal::kNone;
}

uint64_t ArchiveWriter::moveFrom(File& source, uint64_t count) {
  count = std::min(count, static_cast<uint64_t>(left_));
  // When nothing is owed, the source is never touched.
  if (count == 0) return 0;
  const uint64_t moved = archive_.appendFrom(source, count);
  dataWritten(moved);
  return moved;
}

void ArchiveWriter::padFile() {
  // Owed bytes and padding go out as one run: left_ 300 and padding_ 212 give 512 zeros.
  const int64_t count = left_ + padding_;
  left_ = 0;
  padding_ = 0;
  zeros(count);
}

WriteRefusal ArchiveWriter::end() {
  const WriteRefusal refusal = header(kEndTag, "", "");
  if (refusal != WriteRefusal::kNone) return refusal;
  ended_ = true;
  // With entryBegun_ cleared, takeBackEntry can't remove the end record.
  entryBegun_ = false;  // the end is no entry
  return WriteRefusal::kNone;
}

bool ArchiveWriter::takeBackEntry() {
  if (!entryBegun_ || output_ == nullptr || !output_->dropFrom(entryStart_)) return false;
  // The count goes back to the cut point, so the next entry starts there.
  written_ = entryStart_;
  entryBegun_ = false;
  left_ = 0;
  padding_ = 0;
  return true;
}

WriteRefusal ArchiveWriter::recordRefusal() const {
  if (ended_) return WriteRefusal::kEnded;
  // Any owed bytes block a new record until they, or padFile's zeros, have come.
  if (left_ > 0) return WriteRefusal::kDataOwed;
  return WriteRefusal::kNone;
}

WriteRefusal ArchiveWriter::header(std::string_view tag, std::string_view sizeText, std::string_view name) {
  WriteRefusal refusal = recordRefusal();
  if (refusal == WriteRefusal::kNone) refusal = nameRefusal(name);
  if (refusal != WriteRefusal::kNone) return refusal;
  beginEntry();
  const RawHeader raw = makeHeader(tag, sizeText, name);
  archive_.append(reinterpret_cast<const char*>(&raw), sizeof raw);
  written_ += sizeof raw;
  return WriteRefusal::kNone;
}

void ArchiveWriter::beginEntry() {
  entryStart_ = written_;
  entryBegun_ = true;
}

void ArchiveWriter::openData(int64_t size) {
  left_ = size;
  // The padding is the bytes the data records hold minus size.
  padding_ = dataRecordCount(size) * static_cast<int64_t>(kRecordSize) - size;
  // Passing 0 makes a size-0 file pad at once.
  dataWritten(0);
}

void ArchiveWriter::dataWritten(uint64_t count) {
  written_ += count;
  left_ -= static_cast<int64_t>(count);
  // padFile resets left_ and padding_, so the padding is written once.
  if (left_ == 0) padFile();
}

void ArchiveWriter::zeros(int64_t count) {
  static const char kZeros[4096] = {};
  // Counted up front, while count still holds the full total.
  written_ += static_cast<uint64_t>(count);
  while (count > 0) {
    const size_t length = static_cast<size_t>(std::min(count, static_cast<int64_t>(sizeof kZeros)));
    archive_.append(kZeros, length);
    count -= static_cast<int64_t>(length);
  }
}

}  // namespace vesk

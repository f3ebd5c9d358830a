// The one writer of the format, ArchiveReader's mirror: it makes every record
// of an archive front to back (folders, files with their data, the end), and
// refuses a record the format can't hold before a byte of it is written.
#ifndef VESK_ARCHIVE_ARCHIVE_WRITER_H_
#define VESK_ARCHIVE_ARCHIVE_WRITER_H_

#include <cstdint>
#include <string_view>

#include "record.h"

namespace vesk {

class ArchiveOutput;
class File;
class WritableFile;

// Why the writer refused a call, which then wrote nothing.
enum class WriteRefusal {
  kNone,            // written
  kNameTooLong,     // more than kMaxNameLength bytes
  kNulInName,       // a reader would end the name there
  kSizeOutOfRange,  // below 0 or past kMaxFileSize
  kDataOwed,        // the current file's bytes have not all come
  kPastFileSize,    // more bytes than the current file's header said
  kEnded,           // the end record is written
};

// Whether a header could carry the name, or the size.
WriteRefusal nameRefusal(std::string_view storedName);
WriteRefusal sizeRefusal(int64_t size);

class ArchiveWriter {
 public:
  // Writes to archive, which stays its caller's, from where it stands.
  // output, where given, is the archive's own, its file archive and
  // written from its start: through it an entry can be taken back.
  // Failed writes show when the archive is flushed.
  explicit ArchiveWriter(WritableFile& archive, ArchiveOutput* output = nullptr);
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  // A folder's header.
  WriteRefusal directory(std::string_view storedName);
  // A file's header; its size bytes follow through piece and moveFrom, or
  // padFile. An empty file's one data record is written at once.
  WriteRefusal beginFile(std::string_view storedName, int64_t size);
  // Data records of size bytes alone, their header written elsewhere.
  WriteRefusal beginData(int64_t size);
  // The current file's next bytes; once the last has come, the zeros that
  // fill its last record follow.
  WriteRefusal piece(std::string_view bytes);
  // Up to count of the current file's next bytes from source's position,
  // moved in the kernel; how many it moved: 0 where it can't.
  uint64_t moveFrom(File& source, uint64_t count);
  // Zeros stand for the bytes the current file did not give.
  void padFile();
  // The end record; nothing follows it.
  WriteRefusal end();

  // Bytes the current file still awaits.
  int64_t dataLeft() const { return left_; }
  // Bytes written since the writer began.
  uint64_t written() const { return written_; }
  // Cuts the archive back to where the last entry begun started, a file
  // whole or in part; false where there is none since the last take-back,
  // or the output can't go back.
  bool takeBackEntry();

 private:
  // Whether a record may begin here.
  WriteRefusal recordRefusal() const;
  // Checks that a header may come now and can carry name, then writes it.
  WriteRefusal header(std::string_view tag, std::string_view sizeText, std::string_view name);
  void beginEntry();
  void openData(int64_t size);
  // count of the current file's bytes went out; the last of them brings
  // the padding.
  void dataWritten(uint64_t count);
  void zeros(int64_t count);

  WritableFile& archive_;
  ArchiveOutput* output_;
  uint64_t written_ = 0;
  int64_t left_ = 0;     // of the current file's bytes
  int64_t padding_ = 0;  // zeros after them, to the end of its last record
  bool ended_ = false;
  bool entryBegun_ = false;  // since the last take-back
  uint64_t entryStart_ = 0;
};

}  // namespace vesk

#endif  // VESK_ARCHIVE_ARCHIVE_WRITER_H_

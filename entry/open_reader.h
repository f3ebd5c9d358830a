// An archive opened through the C reading API: the reader, the names it
// hands out, and the first problem met.
#ifndef VESK_ENTRY_OPEN_READER_H_
#define VESK_ENTRY_OPEN_READER_H_

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "VeskReader.h"
#include "archive_reader.h"
#include "callback_source.h"
#include "env.h"
#include "handles.h"
#include "outcome.h"

namespace vesk {

class OpenReader : public Handled, public Reporter, public SubjectNamer {
 public:
  // charset nullptr for the library's own.
  OpenReader(const char* archivePath, const char* charset);
  // Through a host's functions.
  OpenReader(const CallbackSource& source, const char* charset);
  ~OpenReader() override;
  OpenReader(const OpenReader&) = delete;
  OpenReader& operator=(const OpenReader&) = delete;

  // As VeskReader_next and VeskReader_read.
  int next(VeskEntry* entry);
  long long read(char* buffer, size_t capacity);
  // As VeskReader_seek.
  int seek(int64_t record);

  const std::string& problemText() const { return problem_; }
  int64_t problemRecord() const { return problemRecord_; }

  void problem(const VeskError& failure, const std::string& subject, const std::string& why) override;
  void fileMet(bool) override {}
  void notAnArchive(const std::string& why) override;
  bool waitsForKey() const override { return false; }
  // In local form where the name has one.
  std::string subjectName(std::string_view storedName) override;

 private:
  bool openCodec(const char* charset);
  void keep(const std::string& text, int64_t record);
  // Whether record is a header of a folder or a file: known, or found by
  // walking on from the last header known with a reader of its own.
  bool isHeader(int64_t record);
  bool canSeek() const;
  bool seekBytes(int64_t offset);
  int64_t bytePosition() const;

  std::string archivePath_;  // in local form, as messages name it
  std::unique_ptr<NameCodec> codec_;
  FILE* archive_ = nullptr;
  std::optional<CallbackSource> callbacks_;  // in place of archive_
  std::vector<char> buffer_;  // the archive's, which it outlives
  Outcome outcome_{this};
  std::optional<ArchiveReader> reader_;
  bool inFile_ = false;
  std::string_view piece_;  // of the current file's data, not yet read
  std::string name_;
  std::string localName_;
  std::string problem_;
  int64_t problemRecord_ = 0;
  // Every header of a folder or file up to the last of them is here.
  std::set<int64_t> headers_;
};

}  // namespace vesk

#endif  // VESK_ENTRY_OPEN_READER_H_

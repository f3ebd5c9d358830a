// The one reader of the format: it tells headers from data by position and
// steps through an archive's entries front to back, for every consumer
// (extraction, the tool's list and test, the C reading API).
#ifndef VESK_ARCHIVE_ARCHIVE_READER_H_
#define VESK_ARCHIVE_ARCHIVE_READER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "env.h"
#include "outcome.h"
#include "record.h"

namespace vesk {

class File;

enum class EntryType { kNone, kDirectory, kFile };

// How problems name a stored name: as stored, unless a subclass shows it
// otherwise. The walk's visitors are such subclasses.
class SubjectNamer {
 public:
  virtual ~SubjectNamer() = default;
  virtual std::string subjectName(std::string_view storedName) { return std::string(storedName); }
};

class ArchiveReader {
 public:
  // Reads archive, which stays its caller's, from where it stands. Problems
  // go to outcome: an archive that ends before its end record, or a damaged
  // header, is a failure; one with no record of this format at all is not
  // an archive; records that are no header of this format are skipped and
  // the reporter hears of them. Stored names in problems are named by
  // namer, where given, which outlives the reader.
  ArchiveReader(SequentialFile& archive, Outcome& outcome, SubjectNamer* namer = nullptr);

  // Steps to the next entry, past whatever is left of the current file's
  // data. kNone at the end record, where the archive ends or breaks, or
  // once the outcome has stopped. A header that carries both tags is a
  // folder, then a file.
  EntryType next();
  // The current entry's header; its name points into the reader.
  const Header& header() const { return header_; }

  // The current file's next piece of data, whole records only, in the
  // reader's buffer until the next call; empty once all of it has come, or
  // where the archive ends inside it (cut() then).
  std::string_view nextPiece();
  // Moves the rest of the current file's data out of the archive to output,
  // or past it where output is nullptr; false where the archive ends inside
  // it.
  bool moveRestOut(File* output);
  bool cut() const { return cut_; }
  // Names the file whose data the archive cut short, with what became of
  // its copy ("" when there is nothing to add). The walk ends there.
  void reportCut(const std::string& fate);
  // The record the first problem of this reader concerns; 0 where there
  // was none, or it concerned no record.
  int64_t firstProblemRecord() const { return firstProblemRecord_; }

  // The archive now stands at the start of record, where a header is due:
  // reading goes on from there as from a new start.
  void restartAt(int64_t record);

  // From now on every file's data that the archive holds whole is passed
  // by seeking, small files too: for a pass that wants the headers only.
  void seekPastAllData() { seekFrom_ = 1; }

 private:
  std::string subject(std::string_view storedName) const;
  // Reads up to the next header of a folder or a file; false at the end.
  bool readHeader();
  void nameUnknownRun(int64_t last);
  // Called before each problem is told, with the record it concerns.
  void problemAt(int64_t record) {
    if (firstProblemRecord_ == 0) firstProblemRecord_ = record;
  }
  // Reads up to records whole records into the buffer; how many came.
  size_t readRecords(size_t records);

  SequentialFile& archive_;
  Outcome& outcome_;
  SubjectNamer* namer_;
  std::vector<char> chunk_;
  RawHeader raw_{};
  Header header_;
  bool fileAfterDirectory_ = false;  // the current header is a file too
  bool endSeen_ = false;
  bool finished_ = false;
  bool recognised_ = false;       // any record of this format
  int64_t record_ = 0;            // the last one read
  int64_t unknownFrom_ = 0;       // the first of a run of unrecognised records just read; 0 for none
  int64_t recordsLeft_ = 0;       // of the current file's data
  int64_t significantLeft_ = 0;
  bool cut_ = false;
  bool cutReported_ = false;
  int64_t firstProblemRecord_ = 0;
  int64_t seekFrom_;  // data of this many bytes or more is passed by seeking
};

}  // namespace vesk

#endif  // VESK_ARCHIVE_ARCHIVE_READER_H_

/*
 * Reads an archive record by record from a sequential stream, telling headers from data by
 * position: after a file header, dataRecordCount(size) records are data and the next one is a
 * header. next first drains what is left of the current file through moveRestOut. It then calls
 * readHeader, which skips records with no known tag, naming each run of them once, until it
 * reaches a folder, file or end header. A file's data comes either in chunks through nextPiece or
 * in bulk through moveRestOut. Both advance record_ and set cut_ where whole records stop coming.
 * firstProblemRecord_ keeps the record that the first reported problem concerns.
 */
#include "archive_reader.h"

#include <algorithm>

#include "env.h"
#include "stream_copy.h"

namespace vesk {
namespace {

// nextPiece reads at most this many records at once into chunk_.
constexpr size_t kChunkRecords = 512;

}  // namespace

ArchiveReader::ArchiveReader(SequentialFile& archive, Outcome& outcome, SubjectNamer* namer)
    : archive_(archive), outcome_(outcome), namer_(namer), chunk_(kChunkRecords * kRecordSize), seekFrom_(kBulkBytes) {}

void ArchiveReader::restartAt(int64_t record) {
  // record_ is the last record read, so the next record read is numbered record.
  record_ = record - 1;
  fileAfterDirectory_ = false;
  endSeen_ = false;
  finished_ = false;
  unknownFrom_ = 0;
  recordsLeft_ = 0;
  significantLeft_ = 0;
  cut_ = false;
  cutReported_ = false;
}

std::string ArchiveReader::subject(std::string_view storedName) const {
  return namer_ != nullptr ? namer_->subjectName(storedName) : std::string(storedName);
}

void ArchiveReader::nameUnknownRun(int64_t last) {
  if (unknownFrom_ == 0) return;
  // A single record is named by recordSubject; a longer run reads like "records 5 to 9".
  const std::string subject = unknownFrom_ == last ? recordSubject("", last)
                                                   : "records " + std::to_string(unknownFrom_) + " to " +
                                                         std::to_string(last);
  problemAt(unknownFrom_);
  outcome_.tell(kArchiveDamaged, subject, "no header of this format, skipped");
  unknownFrom_ = 0;
}

EntryType ArchiveReader::next() {
  if (cut_) {
    // The cut is reported once, and every later call just returns kNone.
    if (!cutReported_) reportCut("");
    return EntryType::kNone;
  }
  if (finished_) return EntryType::kNone;
  if (fileAfterDirectory_) {
    // This is the second half of a header with both tags: the same header is returned again, now
    // as a file, without a new read.
    fileAfterDirectory_ = false;
  } else {
    // On a cut, the recursive call goes one level deep into the cut_ branch, which reports it and
    // returns kNone.
    if (!moveRestOut(nullptr)) return next();  // names the cut
    if (!readHeader()) {
      finished_ = true;
      return EntryType::kNone;
    }
    if (header_.directory) {
      fileAfterDirectory_ = header_.file;
      return EntryType::kDirectory;
    }
  }
  // A size past the signed 32-bit range is no size the packer writes: read
  // clamped, it would claim data the archive never held.
  if (!header_.nameTerminated || !header_.sizeTerminated || header_.size < 0 || !header_.sizeInRange) {
    finished_ = true;
    problemAt(header_.record);
    outcome_.stop(kArchiveDamaged, recordSubject(header_.nameTerminated ? subject(header_.name) : "", header_.record),
                  "a damaged size or name");
    return EntryType::kNone;
  }
  // A header that is also an end record has its data cut off by that end.
  recordsLeft_ = header_.end ? 0 : dataRecordCount(header_.size);
  significantLeft_ = header_.end ? 0 : header_.size;
  return EntryType::kFile;
}

bool ArchiveReader::readHeader() {
  while (!outcome_.stopped()) {
    // One record is read past the end record and never looked at.
    const size_t arrived = archive_.read(reinterpret_cast<char*>(&raw_), kRecordSize);
    if (arrived < kRecordSize) {
      if (!recognised_) {
        // record_ also counts unrecognised records, so the message is chosen as follows: with some
        // records read, "no record of this format"; with only a partial record, "shorter than one
        // record"; with nothing at all, "it is empty".
        outcome_.notAnArchive(record_ > 0 ? "no record of this format"
                                          : arrived > 0 ? "shorter than one record" : "it is empty");
        return false;
      }
      // A trailing run of unknown records is named up to the last whole record.
      nameUnknownRun(record_);
      if (!endSeen_) {
        // The end record is missing from the record after the last one read.
        problemAt(record_ + 1);
        outcome_.note(kArchiveDamaged, recordSubject("", record_ + 1), "the archive ends before its end record");
      }
      return false;
    }
    if (endSeen_) return false;
    header_ = parseHeader(raw_);
    header_.record = ++record_;
    if (!header_.directory && !header_.file && !header_.end) {
      if (unknownFrom_ == 0) unknownFrom_ = record_;
      continue;
    }
    // A recognised header closes any run of unknown records just before it.
    nameUnknownRun(record_ - 1);
    recognised_ = true;
    // An end record may carry folder or file tags too; it is still returned below, and endSeen_
    // stops the next read.
    endSeen_ = header_.end;
    // Only folder names are checked here; a file's name and size are checked in next.
    if (header_.directory && !header_.nameTerminated) {
      problemAt(record_);
      outcome_.stop(kArchiveDamaged, recordSubject("", record_), "a name without its end");
      return false;
    }
    if (header_.directory || header_.file) return true;
  }
  return false;
}

size_t ArchiveReader::readRecords(size_t records) {
  const size_t arrived = archive_.read(chunk_.data(), records * kRecordSize);
  // A partial record at the end is dropped by the division: 2.5 records' worth of bytes counts as
  // 2.
  return arrived / kRecordSize;
}

std::string_view ArchiveReader::nextPiece() {
  while (recordsLeft_ > 0 && !cut_) {
    const size_t wanted = static_cast<size_t>(std::min<int64_t>(recordsLeft_, kChunkRecords));
    const size_t whole = readRecords(wanted);
    // Only the file's own bytes are returned, and the padding in the last record is dropped. With
    // significantLeft_ at 700 and two records of 1024 bytes arriving, 700 are returned.
    const auto significant = static_cast<size_t>(std::min(significantLeft_, static_cast<int64_t>(whole * kRecordSize)));
    significantLeft_ -= static_cast<int64_t>(significant);
    recordsLeft_ -= static_cast<int64_t>(whole);
    record_ += static_cast<int64_t>(whole);
    // Only whole records count where the archive breaks off.
    if (whole < wanted) cut_ = true;
    // A chunk that holds only padding loops on, so an empty view means either done or cut.
    if (significant > 0) return std::string_view(chunk_.data(), significant);
  }
  return std::string_view();
}

bool ArchiveReader::moveRestOut(File* output) {
  const int64_t recordBytes = recordsLeft_ * static_cast<int64_t>(kRecordSize);
  // Data whose records are all there moves in bulk, or is passed by seeking.
  if (!cut_ && recordBytes >= seekFrom_ && archive_.remaining() >= recordBytes) {
    const int64_t moved = output != nullptr ? moveBytes(archive_, *output, significantLeft_) : 0;
    // Whatever was not moved (padding, or all the data when output is nullptr) is skipped. It is a
    // cut when fewer bytes moved than were significant, or when the skip fails.
    cut_ = (output != nullptr && moved < significantLeft_) || !archive_.skip(recordBytes - moved);
    if (cut_) return false;  // a read failed
    record_ += recordsLeft_;
    recordsLeft_ = 0;
    significantLeft_ = 0;
    return true;
  }
  // Otherwise, the data goes chunk by chunk.
  for (std::string_view piece = nextPiece(); !piece.empty(); piece = nextPiece()) {
    if (output != nullptr) (void)output->write(piece.data(), piece.size());  // failures show when it is closed
  }
  return !cut_;
}

void ArchiveReader::reportCut(const std::string& fate) {
  if (cutReported_) return;
  cutReported_ = true;
  // Setting finished_ makes each later next return kNone.
  finished_ = true;
  problemAt(header_.record);
  outcome_.note(kArchiveDamaged, recordSubject(subject(header_.name), header_.record),
                "the archive ends inside its data" + (fate.empty() ? "" : "; " + fate));
}

}  // namespace vesk

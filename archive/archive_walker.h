// Hands each entry of an archive, read front to back, to a visitor.
#ifndef VESK_ARCHIVE_ARCHIVE_WALKER_H_
#define VESK_ARCHIVE_ARCHIVE_WALKER_H_

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "archive_reader.h"
#include "outcome.h"
#include "record.h"

namespace vesk {

class File;

// Its subjectName names stored names in the walk's problems.
class ArchiveVisitor : public SubjectNamer {
 public:
  virtual ~ArchiveVisitor() = default;
  virtual void directory(const Header& header, Outcome& outcome) = 0;
  // Returns the file for the file's significant bytes, or nullptr to skip
  // them. May stop the walk through outcome; no data follows then.
  virtual File* beginFile(const Header& header, Outcome& outcome) = 0;
  // After the file's last data record, or where the archive broke off
  // (complete false). Returns what became of a file cut short, for the
  // walk's message ("" when there is nothing to add).
  virtual std::string endFile(Outcome& outcome, bool complete) = 0;
  // Before the first entry, once the archive shows one. May stop the walk
  // through outcome.
  virtual void firstEntry(Outcome& outcome) { (void)outcome; }
};

// Walks until the end record, the end of the archive, or a stop, with
// ArchiveReader's problems.
void walkArchive(SequentialFile& archive, ArchiveVisitor& visitor, Outcome& outcome);

}  // namespace vesk

#endif  // VESK_ARCHIVE_ARCHIVE_WALKER_H_

/*
 * Drives an ArchiveReader over the stream and passes each entry to the visitor, which also names
 * stored names in the reader's problems.
 */
#include "archive_walker.h"

namespace vesk {

void walkArchive(SequentialFile& archive, ArchiveVisitor& visitor, Outcome& outcome) {
  ArchiveReader reader(archive, outcome, &visitor);
  bool first = true;
  for (EntryType type = reader.next(); type != EntryType::kNone; type = reader.next()) {
    // Runs once, only when an entry shows, so an empty archive or one that is no archive gets no
    // call.
    if (first) {
      first = false;
      visitor.firstEntry(outcome);
      if (outcome.stopped()) return;
    }
    if (type == EntryType::kDirectory) {
      visitor.directory(reader.header(), outcome);
      continue;
    }
    File* output = visitor.beginFile(reader.header(), outcome);
    if (outcome.stopped()) return;
    const bool whole = reader.moveRestOut(output);
    const std::string fate = visitor.endFile(outcome, whole);
    // The visitor's fate joins the cut's message, and the walk ends.
    if (!whole) return reader.reportCut(fate);
  }
}

}  // namespace vesk

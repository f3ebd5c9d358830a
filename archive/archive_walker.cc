#include "archive_walker.h"

#include <algorithm>
#include <vector>

#include "env.h"
#include "stream_copy.h"

namespace vesk {
namespace {

constexpr size_t kChunkRecords = 512;

// Moves the file's significant bytes to output (or skips them when it is
// nullptr); false when the archive ends inside its data records.
bool walkData(FILE* archive, int32_t size, File* output, std::vector<char>& chunk) {
  const int64_t recordBytes = dataRecordCount(size) * static_cast<int64_t>(kRecordSize);
  // A file whose records are all there moves in bulk.
  Env* env = Env::Default();
  if (recordBytes >= kBulkBytes && env->remainingBytes(archive) >= recordBytes) {
    const int64_t moved = output != nullptr ? moveBytes(archive, *output, size) : 0;
    if (output != nullptr && moved < size) return false;  // a read failed
    return env->skipInStream(archive, recordBytes - moved);
  }
  // Record by record, so that only whole records count where the archive
  // breaks off.
  int64_t recordsLeft = dataRecordCount(size);
  int64_t significantLeft = size;
  while (recordsLeft > 0) {
    const size_t records = static_cast<size_t>(std::min<int64_t>(recordsLeft, kChunkRecords));
    const size_t wanted = records * kRecordSize;
    const size_t arrived = readBlock(archive, chunk.data(), wanted);
    const size_t whole = arrived - arrived % kRecordSize;
    const size_t significant = static_cast<size_t>(std::min(significantLeft, static_cast<int64_t>(whole)));
    if (output != nullptr && significant > 0) {
      (void)output->write(chunk.data(), significant);  // failures show when it is closed
    }
    significantLeft -= static_cast<int64_t>(significant);
    recordsLeft -= static_cast<int64_t>(whole / kRecordSize);
    if (arrived < wanted) return false;
  }
  return true;
}

}  // namespace

size_t readBlock(FILE* stream, char* buffer, size_t count) {
  return std::fread(buffer, 1, count, stream);
}

void walkArchive(FILE* archive, ArchiveVisitor& visitor, Outcome& outcome) {
  std::vector<char> chunk(kChunkRecords * kRecordSize);
  RawHeader raw;
  bool endSeen = false;
  bool recognised = false;  // any record of this format
  int64_t record = 0;       // the last one read
  int64_t unknownFrom = 0;  // the first of the run of unrecognised records just read; 0 for none
  // Named as a run that ends with record last.
  auto nameUnknownRun = [&](int64_t last) {
    if (unknownFrom == 0) return;
    const std::string subject = unknownFrom == last ? recordSubject("", last)
                                                    : "records " + std::to_string(unknownFrom) + " to " +
                                                          std::to_string(last);
    outcome.tell(kArchiveDamaged, subject, "no header of this format, skipped");
    unknownFrom = 0;
  };
  while (!outcome.stopped()) {
    // One record is read past the end record and never looked at.
    const size_t arrived = readBlock(archive, reinterpret_cast<char*>(&raw), kRecordSize);
    if (arrived < kRecordSize) {
      if (!recognised) {
        return outcome.notAnArchive(record > 0 ? "no record of this format"
                                               : arrived > 0 ? "shorter than one record" : "it is empty");
      }
      nameUnknownRun(record);
      if (!endSeen) outcome.note(kArchiveDamaged, recordSubject("", record + 1), "the archive ends before its end record");
      return;
    }
    if (endSeen) return;
    Header header = parseHeader(raw);
    header.record = ++record;
    if (!header.directory && !header.file && !header.end) {
      if (unknownFrom == 0) unknownFrom = record;
      continue;
    }
    nameUnknownRun(record - 1);
    recognised = true;
    if (header.directory) {
      if (!header.nameTerminated) {
        return outcome.stop(kArchiveDamaged, recordSubject("", record), "a name without its end");
      }
      visitor.directory(header, outcome);
    }
    if (header.file) {
      if (!header.nameTerminated || !header.sizeTerminated || header.size < 0) {
        return outcome.stop(kArchiveDamaged,
                            recordSubject(header.nameTerminated ? visitor.subjectName(header.name) : "", record),
                            "a damaged size or name");
      }
      File* output = visitor.beginFile(header, outcome);
      if (outcome.stopped()) return;
      // A header that is also an end record has its data cut off by that end.
      const bool whole = header.end || walkData(archive, header.size, output, chunk);
      const std::string fate = visitor.endFile(outcome, whole);
      if (!whole) {
        return outcome.note(kArchiveDamaged, recordSubject(visitor.subjectName(header.name), record),
                            "the archive ends inside its data" + (fate.empty() ? "" : "; " + fate));
      }
      record += dataRecordCount(header.size);
    }
    if (header.end) endSeen = true;
  }
}

}  // namespace vesk

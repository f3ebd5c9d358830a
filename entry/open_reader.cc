/*
 * Implements the reader object behind the C reading API. A constructor opens a name codec, then
 * the archive by path or through host callbacks, and builds an ArchiveReader that reports back to
 * this object. next fills the host's VeskEntry and records each header's record number; read hands
 * out the current file's data piece by piece; seek returns to a header, walking ahead first to
 * find headers not yet met. Only the first problem is kept, with the record where it arose.
 */
#include "open_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "stored_name.h"

namespace vesk {

namespace {

// Hosts built against the first VeskEntry give no less; later versions add
// fields after record.
constexpr size_t kFirstEntrySize = offsetof(VeskEntry, record) + sizeof(VeskEntry::record);

}  // namespace

OpenReader::OpenReader(const char* archivePath, const char* charset)
    : archivePath_(Env::Default()->fromCallerForm(archivePath)) {
  Env* env = Env::Default();
  // The codec is opened first, so an unknown character set is the problem kept even when the path
  // would also fail.
  if (!openCodec(charset)) return;
  archive_ = env->openArchive(archivePath_, ArchiveSource::kAnyKind);
  if (archive_ == nullptr) {
    keep(archivePath_ + ": " + env->lastFailureReason(), 0);
    return;
  }
  // reader_ stays empty after any failure above, which makes next and seek return -1.
  reader_.emplace(*archive_, outcome_, this);
}

OpenReader::OpenReader(VeskReadFunction read, VeskSeekFunction seek, void* context, const char* charset)
    : archivePath_("the archive") {
  if (!openCodec(charset)) return;
  if (read == nullptr) {
    keep("no read function", 0);
    return;
  }
  archive_.reset(new CallbackFile(read, seek, context));
  reader_.emplace(*archive_, outcome_, this);
}

bool OpenReader::openCodec(const char* charset) {
  codec_ = Env::Default()->openNameCodec(charset != nullptr ? charset : "");
  if (codec_ == nullptr) keep(std::string(charset) + ": unknown character set", 0);
  return codec_ != nullptr;
}

int OpenReader::next(VeskEntry* entry) {
  // Too small a structSize is refused before anything is written into entry.
  if (!reader_ || entry->structSize < kFirstEntrySize) return -1;
  inFile_ = false;
  piece_ = std::string_view();
  const EntryType type = reader_->next();
  // kNone ends the walk; a kept problem turns that end into -1.
  if (type == EntryType::kNone) return problem_.empty() ? 0 : -1;
  const Header& header = reader_->header();
  name_.assign(header.name);
  std::string converted;
  // When the stored name does not convert, localName is handed out as null.
  const bool converts = codec_->toLocal(header.name, &converted);
  if (converts) localName_ = toLocalPath(converted, '/');
  inFile_ = type == EntryType::kFile;
  headers_.insert(header.record);
  // Built whole, then copied, so nothing past the host's structSize is written.
  VeskEntry filled = VeskEntry();
  filled.structSize = entry->structSize;
  filled.kind = inFile_ ? VESK_FILE : VESK_DIRECTORY;
  filled.name = name_.c_str();
  filled.nameLength = static_cast<int>(name_.size());
  filled.localName = converts ? localName_.c_str() : nullptr;
  filled.size = inFile_ ? header.size : 0;
  filled.record = header.record;
  // A host built against an older VeskEntry has room for its fields alone.
  std::memcpy(entry, &filled, std::min(entry->structSize, sizeof filled));
  return 1;
}

long long OpenReader::read(char* buffer, size_t capacity) {
  if (!inFile_) return 0;
  if (piece_.empty()) piece_ = reader_->nextPiece();
  // An empty piece after the last one ends the file: 0 normally, or -1 when the data was cut
  // short, with the cut reported so problemText names it.
  if (piece_.empty()) {
    if (!reader_->cut()) return 0;
    reader_->reportCut("");
    return -1;
  }
  const size_t count = std::min(capacity, piece_.size());
  std::memcpy(buffer, piece_.data(), count);
  piece_.remove_prefix(count);
  return static_cast<long long>(count);
}

int OpenReader::seek(int64_t record) {
  // Only an archive that has a position can come back to one.
  if (!reader_ || record < 1 || archive_->position() < 0 || !isHeader(record)) return -1;
  // Records are kRecordSize bytes, numbered from 1, so record 3 starts 2 × kRecordSize bytes in.
  if (!seekBytes((record - 1) * static_cast<int64_t>(kRecordSize))) return -1;
  // A damaged header met later stopped the walk; from here it goes on.
  outcome_ = Outcome(this);
  reader_->restartAt(record);
  inFile_ = false;
  piece_ = std::string_view();
  return 0;
}

bool OpenReader::isHeader(int64_t record) {
  if (headers_.count(record) != 0) return true;
  const int64_t last = headers_.empty() ? 1 : *headers_.rbegin();
  // Below the last known header, a record not already known lies inside data.
  if (record < last) return false;
  // Position alone tells a header from data: walk on from one known.
  const int64_t back = archive_->position();
  if (back < 0 || !seekBytes((last - 1) * static_cast<int64_t>(kRecordSize))) return false;
  // The walker reports into an Outcome of its own and is given no reporter, so problems met while
  // searching are not kept.
  Outcome unheard;
  std::optional<ArchiveReader> walker;
  walker.emplace(*archive_, unheard);
  walker->restartAt(last);
  for (EntryType type = walker->next(); type != EntryType::kNone; type = walker->next()) {
    headers_.insert(walker->header().record);
    // The walk stops once it reaches or passes record.
    if (walker->header().record >= record) break;
  }
  // The walker is dropped before seeking back, so reader_ goes on from where the host left it.
  walker.reset();
  return seekBytes(back) && headers_.count(record) != 0;
}

bool OpenReader::seekBytes(int64_t offset) {
  const int64_t position = archive_->position();
  // skip takes a difference, so a backward seek gives it a negative count.
  return position >= 0 && archive_->skip(offset - position);
}

void OpenReader::problem(const VeskError& failure, const std::string& subject, const std::string& why) {
  // An empty why falls back to the failure's own text, taken by its length.
  const std::string reason = why.empty() ? std::string(failure.text, failure.length) : why;
  keep(subject.empty() ? reason : subject + ": " + reason, reader_ ? reader_->firstProblemRecord() : 0);
}

std::string OpenReader::subjectName(std::string_view storedName) {
  return shownName(*Env::Default(), storedName, *codec_, true);
}

void OpenReader::notAnArchive(const std::string& why) {
  keep(archivePath_ + ": not a vesk archive (" + why + ")", 0);
}

void OpenReader::keep(const std::string& text, int64_t record) {
  // Later problems are dropped; the first one and its record stay.
  if (!problem_.empty()) return;
  problem_ = text;
  problemRecord_ = record;
}

}  // namespace vesk

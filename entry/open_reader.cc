#include "open_reader.h"

#include <algorithm>
#include <cstring>

#include "stored_name.h"

namespace vesk {

OpenReader::OpenReader(const char* archivePath, const char* charset)
    : archivePath_(Env::Default()->fromCallerForm(archivePath)) {
  Env* env = Env::Default();
  codec_ = env->openNameCodec(charset != nullptr ? charset : "");
  if (codec_ == nullptr) {
    keep(std::string(charset) + ": unknown character set", 0);
    return;
  }
  archive_ = env->openArchive(archivePath_, true);
  if (archive_ == nullptr) {
    keep(archivePath_ + ": " + env->lastFailureReason(), 0);
    return;
  }
  reader_.emplace(*archive_, outcome_, this);
}

int OpenReader::next(VeskEntry* entry) {
  if (!reader_) return -1;
  inFile_ = false;
  piece_ = std::string_view();
  const EntryType type = reader_->next();
  if (type == EntryType::kNone) return problem_.empty() ? 0 : -1;
  const Header& header = reader_->header();
  name_.assign(header.name);
  std::string converted;
  const bool converts = codec_->toLocal(header.name, &converted);
  if (converts) localName_ = toLocalPath(converted, '/');
  inFile_ = type == EntryType::kFile;
  *entry = VeskEntry();
  entry->kind = inFile_ ? VESK_FILE : VESK_DIRECTORY;
  entry->name = name_.c_str();
  entry->nameLength = static_cast<int>(name_.size());
  entry->localName = converts ? localName_.c_str() : nullptr;
  entry->size = inFile_ ? header.size : 0;
  entry->record = header.record;
  return 1;
}

long long OpenReader::read(char* buffer, size_t capacity) {
  if (!inFile_) return 0;
  if (piece_.empty()) piece_ = reader_->nextPiece();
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

void OpenReader::problem(const VeskError& failure, const std::string& subject, const std::string& why) {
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
  if (!problem_.empty()) return;
  problem_ = text;
  problemRecord_ = record;
}

}  // namespace vesk

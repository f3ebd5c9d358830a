// VeskPack::pack and its recursive step: writes a directory tree as an archive.
#include <cinttypes>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "VeskPack.h"
#include "data_copy.h"
#include "env.h"
#include "operations.h"
#include "outcome.h"
#include "progress.h"
#include "record.h"
#include "stored_name.h"
#include "stream_copy.h"

namespace vesk {
namespace {

void writeRecord(FILE* archive, const RawHeader& header) {
  // A failed write shows in the stream's error flag, read before closing.
  (void)std::fwrite(&header, 1, sizeof header, archive);
}

uint64_t sizeOfFile(const DirEntry& entry, const File* source, DirListing& listing) {
  if (entry.sizeKnown) return entry.size;
  return source != nullptr ? source->size() : listing.sizeOf(entry);
}

// Why an entry the format can't hold is left out.
const char* whyLeftOut(const DirEntry& entry, const std::string& storedName) {
  if (entry.kind == EntryKind::kUnsupported) return entry.unsupportedBecause;
  if (entry.name.find(kStoredSeparator) != std::string::npos) return "its name holds \"\\\"";
  if (storedName.size() > kMaxNameLength) return "a name longer than 99 bytes";
  return nullptr;
}

// One directory level: packrekursiv's work, telling outcome's reporter what
// goes wrong. Returns that level's first failure, those below included.
VeskError packLevel(FILE* archive, const char* root, const std::string& relativePath, const char* pattern,
                    Reporter* reporter) {
  Env* env = Env::Default();
  const std::string level = std::string(root) + relativePath;
  Outcome outcome(reporter);
  std::unique_ptr<DirListing> listing = env->listDirectory(level + pattern);
  // Its directory record stands, but the contents are lost: say so.
  if (listing == nullptr) {
    outcome.note(kOpenFailed, level, env->lastFailureReason());
    return outcome.result();
  }

  Progress progress(env);
  DirEntry entry;
  while (listing->next(&entry)) {
    if (entry.name == "." || entry.name == "..") continue;
    const std::string relative = relativePath + entry.name;
    const std::string stored = toStoredName(relative, env->separator());
    if (const char* why = whyLeftOut(entry, stored)) {
      outcome.note(kEntryNotPacked, level + entry.name, why);
      continue;
    }
    if (entry.kind == EntryKind::kDirectory) {
      writeRecord(archive, makeHeader(kDirectoryTag, "", stored));
      progress.print("ordner: %s\n", stored.c_str());
      progress.flush();  // the subdirectory's lines come after this one
      outcome.note(packLevel(archive, root, relative + env->separator(), pattern, reporter));
      continue;
    }
    // Opened before its record is written, so a file that won't open
    // leaves no record without data behind.
    std::unique_ptr<File> source = listing->openFile(level + entry.name);
    const std::string reason = source == nullptr ? env->lastFailureReason() : "";
    // The archive being written can't hold itself: left out without a word.
    if (source == nullptr && env->isSameFile(archive, level + entry.name)) continue;
    const uint64_t size = sizeOfFile(entry, source.get(), *listing);
    if (size > static_cast<uint64_t>(kMaxFileSize)) {
      outcome.note(kEntryNotPacked, level + entry.name, "2 GiB or larger");
      continue;
    }
    char sizeText[sizeof(RawHeader::size)];
    (void)std::snprintf(sizeText, sizeof sizeText, "%" PRId32, static_cast<int32_t>(size));
    progress.print("Datei: %s Bytes: %s\n", stored.c_str(), sizeText);
    // Only this file is lost; the rest of its folder is still packed.
    if (source == nullptr) {
      progress.flush();
      outcome.note(kOpenFailed, level + entry.name, reason);
      if (outcome.waitsForKey()) env->pause();
      continue;
    }
    writeRecord(archive, makeHeader(kFileTag, sizeText, stored));
    const VeskError copied = copyFileData(*source, archive, static_cast<int64_t>(size));
    if (copied.failed) outcome.note(copied, level + entry.name, "changed while read");
  }
  return outcome.result();
}

}  // namespace

VeskError packTree(const char* sourceDirectory, const char* archivePath, Reporter* reporter) {
  Env* env = Env::Default();
  Outcome outcome(reporter);
  FILE* archive = env->openStream(archivePath, "wb");
  if (archive == nullptr) {
    outcome.note(kOpenFailed, archivePath, env->lastFailureReason());
    if (outcome.waitsForKey()) env->pause();
    return outcome.result();
  }
  std::vector<char> buffer;
  bufferArchive(archive, buffer);
  outcome.note(packLevel(archive, sourceDirectory, "", "*", reporter));
  writeRecord(archive, makeHeader(kEndTag, "", ""));
  bool failed = std::ferror(archive) != 0;
  failed |= std::fclose(archive) != 0;
  if (failed) outcome.note(kWriteFailed, archivePath, env->lastFailureReason());
  return outcome.result();
}

}  // namespace vesk

VeskError VeskPack::pack(char* sourceDirectory, char* archivePath) {
  return vesk::packTree(sourceDirectory, archivePath, nullptr);
}

VeskError VeskPack::packrekursiv(FILE* archive, const char* root, const char* relativePath,
                                 const char* pattern) {
  return vesk::packLevel(archive, root, relativePath, pattern, nullptr);
}

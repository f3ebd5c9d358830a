// VeskPack::pack and its recursive step: writes a directory tree as an archive.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VeskPack.h"
#include "archive_writer.h"
#include "data_copy.h"
#include "env.h"
#include "operations.h"
#include "outcome.h"
#include "progress.h"
#include "read_ahead.h"
#include "record.h"
#include "sorted_listing.h"
#include "stored_name.h"

namespace vesk {
namespace {

// What every level of one packing shares.
struct Packing {
  Packing(WritableFile& archive, ArchiveOutput* replacing, std::string root, const char* pattern, Reporter* reporter,
          const Handling& names)
      : archive(archive),
        writer(archive, replacing),
        replacing(replacing),
        root(std::move(root)),
        pattern(pattern),
        reporter(reporter),
        names(names),
        progress(&names.env, reporter, names.packLines) {}

  WritableFile& archive;
  // A failed write shows when the archive is flushed, before it is closed.
  // Names and sizes are checked before they reach it, for the packer's own
  // messages; a stored name never holds a NUL.
  ArchiveWriter writer;
  ArchiveOutput* replacing;  // the archive being replaced, if any; archive is its file
  std::string root;  // local form
  const char* pattern;
  Reporter* reporter;
  const Handling& names;
  Progress progress;
  HeadBuffer head;
  bool rootUnlisted = false;
  ReadAhead* ahead = nullptr;  // where threads read ahead
};

// Why a file's records don't hold it as it is, and what became of it.
std::string changeOf(const StoredData& stored, bool leftOut) {
  const std::string size = std::to_string(stored.size);
  const std::string held = std::to_string(stored.held);
  if (leftOut) {
    if (stored.readFailed) return "a read failed after " + held + " of " + size + " bytes; left out";
    if (stored.grew) return "changed while read: it holds more than " + size + " bytes; left out";
    return "changed while read: it held " + held + " of " + size + " bytes; left out";
  }
  if (stored.grew && !stored.readFailed) return "changed while read: stored its first " + size + " bytes only";
  return std::string(stored.readFailed ? "a read failed" : "changed while read") + ": stored " + held + " of " +
         size + " bytes, the rest as zeros";
}

// The entry's stored name (its level's stored path, then its own name in
// the archive's character set) in *stored; else why it is left out.
std::string whyLeftOut(const DirEntry& entry, const std::string& storedLevel, NameCodec& codec,
                       std::string* stored) {
  if (entry.kind == EntryKind::kUnsupported) return entry.unsupportedBecause;
  if (entry.name.find(kStoredSeparator) != std::string::npos) return "its name holds \"\\\"";
  std::string name;
  if (!codec.toStored(entry.name, &name)) return "a name with no form in " + codec.archiveCharset();
  *stored = storedLevel + name;
  if (stored->size() > kMaxNameLength) return "a name longer than 99 bytes";
  return "";
}

// One directory level: packrekursiv's work, telling the reporter what goes
// wrong. Returns that level's first failure, those below included.
// relativePath is local; storedLevel is the same as stored, "" or ending
// with the stored separator.
VeskError packLevel(Packing& packing, const std::string& relativePath, const std::string& storedLevel) {
  Env* env = &packing.names.env;
  const std::string level = packing.root + relativePath;
  Outcome outcome(packing.reporter);
  // Lines come before what is said of them on standard error.
  auto note = [&](VeskError error, const std::string& subject, const std::string& why) {
    packing.progress.flush();
    outcome.note(error, subject, why);
  };
  std::unique_ptr<DirListing> listing = env->listDirectory(level + packing.pattern);
  if (packing.names.sortedByName) listing = sortedByStoredName(std::move(listing), packing.names.codec);
  // Its directory record stands, but the contents are lost: say so.
  if (listing == nullptr) {
    note(kOpenFailed, level, env->lastFailureReason());
    packing.rootUnlisted = relativePath.empty();
    return outcome.result();
  }

  DirEntry entry;
  while (listing->next(&entry)) {
    if (entry.name == "." || entry.name == "..") continue;
    if (entry.kind == EntryKind::kFile && packing.ahead != nullptr) packing.ahead->passed();
    const std::string relative = relativePath + entry.name;
    // Left out unsaid, as asked, a folder with all it holds.
    if (packing.names.selection != nullptr && packing.names.selection->excludes(relative)) continue;
    std::string stored;
    const std::string why = whyLeftOut(entry, storedLevel, packing.names.codec, &stored);
    if (!why.empty()) {
      note(kEntryNotPacked, level + entry.name, why);
      continue;
    }
    if (entry.kind == EntryKind::kDirectory) {
      packing.writer.directory(stored);
      packing.progress.line({"ordner: ", lineName(packing.names.env, stored, relative, packing.names.shownLocal), "\n"});
      outcome.entryDone(relative, -1);
      outcome.note(packLevel(packing, relative + env->separator(), stored + kStoredSeparator));
      continue;
    }
    // The tool and the C entries for programs say only what they store;
    // the members print a line before the open's result is looked at.
    const bool exact = packing.names.carriesOn;
    auto fileLine = [&](const Decimal& sizeText) {
      packing.progress.line(
          {"Datei: ", lineName(packing.names.env, stored, relative, packing.names.shownLocal), " Bytes: ", sizeText.text(), "\n"});
    };
    // The archive being written, and the one it replaces, can't hold
    // themselves: left out, and said where names are told.
    auto isTheArchive = [&] {
      packing.progress.flush();
      outcome.notice(level + entry.name, "left out: it is the archive being written");
    };
    // Opened before its record is written, so a file that won't open
    // leaves no record without data behind.
    std::unique_ptr<File> source = listing->openFile(level + entry.name, entry);
    const std::string reason = source == nullptr ? env->lastFailureReason() : "";
    if (source == nullptr && packing.archive.isAt(level + entry.name)) {
      isTheArchive();
      continue;
    }
    std::optional<SourceData> data;
    if (source != nullptr) data.emplace(*source, entry.sizeKnown ? &entry.size : nullptr, packing.head, exact);
    const uint64_t size = data ? data->size() : listing->sizeOf(entry);
    if (packing.replacing != nullptr && packing.replacing->replaces(level + entry.name, size)) {
      isTheArchive();
      continue;
    }
    if (size > static_cast<uint64_t>(kMaxFileSize)) {
      note(kEntryNotPacked, level + entry.name, "2 GiB or larger");
      continue;
    }
    const Decimal sizeText(static_cast<int64_t>(size));
    if (!exact) fileLine(sizeText);
    // Only this file is lost; the rest of its folder is still packed.
    if (!data) {
      note(kOpenFailed, level + entry.name, reason);
      if (outcome.waitsForKey()) env->pause();
      continue;
    }
    packing.writer.beginFile(stored, static_cast<int64_t>(size));
    const StoredData copied = data->copyTo(packing.writer, packing.ahead != nullptr);
    if (packing.names.meter != nullptr) packing.names.meter->fileDone(static_cast<int64_t>(size));
    if (copied.whole()) {
      if (exact) fileLine(sizeText);
      outcome.entryDone(relative, static_cast<int64_t>(size));
      continue;
    }
    if (!exact) {
      note(kEntryNotPacked, level + entry.name, "changed while read");
      continue;
    }
    // Taken back where the archive allows; else what was stored is said.
    if (packing.writer.takeBackEntry()) {
      note(kEntryNotPacked, level + entry.name, changeOf(copied, true));
      continue;
    }
    fileLine(sizeText);
    outcome.entryDone(relative, static_cast<int64_t>(size));
    note(kEntryNotPacked, level + entry.name, changeOf(copied, false));
  }
  return outcome.result();
}

// Threads reading ahead per job asked for: they mostly wait for the disk,
// which answers many requests at once whatever the processors.
constexpr unsigned kReadersPerJob = 8;
constexpr unsigned kMostReaders = 64;

// Packs the tree into an open archive and writes the end record; the
// file stays open. False in *rootListed where the source folder could not
// be listed. With more than one job, threads read ahead.
VeskError packInto(WritableFile& archive, const char* sourceDirectory, Reporter* reporter, const Handling& handling,
                   ArchiveOutput* replacing, unsigned jobs, bool* rootListed) {
  Outcome outcome(reporter);
  {
    Packing packing(archive, replacing, handling.env.fromCallerForm(sourceDirectory), "*", reporter, handling);
    std::optional<ReadAhead> ahead;
    if (jobs > 1) {
      // Their walk takes the folders in the pack's order, with a codec of
      // its own where names are sorted.
      std::unique_ptr<NameCodec> sortBy =
          handling.sortedByName ? handling.env.openNameCodec(handling.codec.archiveCharset()) : nullptr;
      ahead.emplace(handling.env, packing.root, packing.pattern, std::min(jobs * kReadersPerJob, kMostReaders),
                    std::move(sortBy));
      packing.ahead = &*ahead;
    }
    outcome.note(packLevel(packing, "", ""));
    *rootListed = !packing.rootUnlisted;
    packing.writer.end();
  }
  return outcome.result();
}

// The archive could not be created: named, and the library's callers get
// the key press that the home platform waits for.
VeskError notCreated(Env* env, const std::string& archivePath, Reporter* reporter) {
  Outcome outcome(reporter);
  outcome.note(kOpenFailed, archivePath, env->lastFailureReason());
  if (outcome.waitsForKey()) env->pause();
  return outcome.result();
}

// Packs into the archive at archivePath, written in place or replaced once
// whole.
VeskError packTreeAt(const char* sourceDirectory, const char* archivePath, Reporter* reporter,
                     const Handling& handling, ArchiveWriting writing, unsigned jobs) {
  Env* env = &handling.env;
  const std::string archivePathHere = env->fromCallerForm(archivePath);
  std::unique_ptr<ArchiveOutput> output = env->createArchive(archivePathHere, writing);
  if (output == nullptr) return notCreated(env, archivePathHere, reporter);
  bool rootListed;
  Outcome outcome(reporter);
  outcome.note(packInto(output->file(), sourceDirectory, reporter, handling, output.get(), jobs, &rootListed));
  // An archive of nothing would take the place of the one that is there.
  if (!rootListed && writing == ArchiveWriting::kWhole) return outcome.result();
  if (!output->commit()) outcome.note(kWriteFailed, archivePathHere, env->lastFailureReason());
  return outcome.result();
}

}  // namespace

VeskError packTree(const char* sourceDirectory, const char* archivePath, Reporter* reporter,
                   const Handling& handling) {
  return packTreeAt(sourceDirectory, archivePath, reporter, handling, ArchiveWriting::kInPlace, 1);
}

VeskError packTreeWhole(const char* sourceDirectory, const char* archivePath, Reporter* reporter,
                        const Handling& handling, unsigned jobs) {
  return packTreeAt(sourceDirectory, archivePath, reporter, handling, ArchiveWriting::kWhole, jobs);
}

VeskError packTreeInto(WritableFile& archive, const char* archiveName, const char* sourceDirectory,
                       Reporter* reporter, const Handling& handling, unsigned jobs) {
  bool rootListed;
  Outcome outcome(reporter);
  outcome.note(packInto(archive, sourceDirectory, reporter, handling, nullptr, jobs, &rootListed));
  if (!archive.flush()) {
    outcome.note(kWriteFailed, archiveName, handling.env.lastFailureReason());
  }
  return outcome.result();
}

}  // namespace vesk

VeskError VeskPack::pack(char* sourceDirectory, char* archivePath) {
  vesk::Env* env = vesk::Env::Default();
  const std::unique_ptr<vesk::NameCodec> codec = env->openNameCodec("");
  return vesk::packTree(sourceDirectory, archivePath, nullptr, vesk::Handling::forMembers(*env, *codec));
}

VeskError VeskPack::packrekursiv(FILE* archive, const char* root, const char* relativePath,
                                 const char* pattern) {
  vesk::Env* env = vesk::Env::Default();
  const std::unique_ptr<vesk::NameCodec> codec = env->openNameCodec("");
  const vesk::Handling names = vesk::Handling::forMembers(*env, *codec);
  const std::unique_ptr<vesk::WritableFile> file = vesk::writeToCallersStream(archive);
  vesk::Packing packing(*file, nullptr, env->fromCallerForm(root), pattern, nullptr, names);
  const std::string relative = env->fromCallerForm(relativePath);
  std::string storedLevel;
  (void)codec->toStored(vesk::toStoredName(relative, env->separator()), &storedLevel);
  return vesk::packLevel(packing, relative, storedLevel);
}

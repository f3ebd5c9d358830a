/*
 * Builds an archive entry by entry for the C writing API. The constructor opens a name codec and
 * the output, then an ArchiveWriter over the output's file. addDirectory and addFile pass through
 * beginEntry, which vets the name with whyRefused and writes any folders on its way before the
 * entry. write feeds the current file's data, and close ends and commits the archive. Once
 * unusable_ is set, every later call refuses with that text; problem_ always holds the last
 * refusal, and folders_ and files_ catch repeated names.
 */
#include "open_writer.h"


#include "name_rules.h"
#include "standard_output.h"
#include "stored_name.h"

namespace vesk {
namespace {

// The archive path that selects standard output instead of a file.
constexpr char kStandardOutput[] = "-";

}  // namespace

OpenWriter::OpenWriter(const char* archivePath, const char* charset)
    : env_(*Env::Default()), archivePath_(env_.fromCallerForm(archivePath)) {
  // A null charset reaches openNameCodec as the empty name.
  codec_ = env_.openNameCodec(charset != nullptr ? charset : "");
  if (codec_ == nullptr) {
    // With no codec nothing is opened, so output_ stays null and unusable_ is set.
    unusable_ = std::string(charset) + ": unknown character set";
  } else {
    const bool standard = std::string(archivePath) == kStandardOutput;
    // An archive path is opened with ArchiveWriting::kWhole.
    output_ = standard ? standardOutputArchive() : env_.createArchive(archivePath_, ArchiveWriting::kWhole);
    if (output_ == nullptr) unusable_ = (standard ? "standard output" : archivePath_) + ": " + env_.lastFailureReason();
  }
  // problem() reports a failed construction even before any call is made.
  problem_ = unusable_;
  // writer_ is built only over an open output; whenever it is not, unusable_ is set, and the
  // methods check that before touching writer_.
  if (output_ == nullptr) return;
  writer_.emplace(output_->file(), output_.get());
}

// The writer is built over output_'s file, so it is released first.
OpenWriter::~OpenWriter() { writer_.reset(); }

// Records why and returns -1, so callers can write return refuse(...).
int OpenWriter::refuse(const std::string& why) {
  problem_ = why;
  return -1;
}

// Checked after each write; once the file has failed, every later call gets the same text.
bool OpenWriter::writeFailed() {
  if (!output_->file().failed()) return false;
  unusable_ = archivePath_ + ": a write failed: " + env_.lastFailureReason();
  problem_ = unusable_;
  return true;
}

// Example: components music and a.mp3 first make stored "music"; before a.mp3 is appended, "music"
// is checked against files_, listed as a folder unless already written, and followed by the stored
// separator.
std::string OpenWriter::whyRefused(const char* name, std::string* stored, std::vector<std::string>* folders) {
  if (name == nullptr || *name == '\0') return "an empty name";
  const std::string local(name);
  const char separator = env_.separator();
  if (local[0] == '/' || local[0] == separator) return "an absolute name";
  if (separator != kStoredSeparator && local.find(kStoredSeparator) != std::string::npos) {
    return "a name holding \"\\\"";
  }
  std::string why;
  stored->clear();
  // The lambda returns whether to go on; why keeps the first problem met.
  everyComponent(local, [&](std::string_view component) {
    std::string converted;
    if (component.empty()) {
      why = "an empty folder name";
    } else if (component == "." || component == "..") {
      why = "a \".\" or \"..\" in the name";
    } else if (!codec_->toStored(component, &converted)) {
      why = "a name with no form in " + codec_->archiveCharset();
    } else {
      if (!stored->empty()) {
        // Each folder on the way must be one, and is written first.
        if (files_.count(*stored) != 0) why = "a folder on its way is a file";
        if (folders_.count(*stored) == 0) folders->push_back(*stored);
        stored->push_back(kStoredSeparator);
      }
      stored->append(converted);
    }
    return why.empty();
  });
  if (!why.empty()) return why;
  // The limit applies to the converted bytes, not to the host's form of the name.
  if (stored->size() > kMaxNameLength) return "longer than 99 bytes in " + codec_->archiveCharset();
  std::string extracted;
  // Only the verdict is used; the extracted form is discarded.
  why = whyNotExtractable(env_, *stored, *codec_, &extracted);
  if (!why.empty()) return why;
  // A name already written as a folder, including one written on the way to an earlier file, is
  // refused as well as a repeated file.
  if (folders_.count(*stored) != 0 || files_.count(*stored) != 0) return "a name already written";
  return "";
}

std::optional<std::string> OpenWriter::beginEntry(const char* name) {
  if (!unusable_.empty()) {
    problem_ = unusable_;
    return std::nullopt;
  }
  const std::string shown = name != nullptr ? name : "";
  // A file whose declared size has not been fully written blocks every new entry.
  if (writer_->dataLeft() > 0) {
    refuse(currentFile_ + ": still lacks " + std::to_string(writer_->dataLeft()) + " bytes");
    return std::nullopt;
  }
  std::string stored;
  std::vector<std::string> folders;
  const std::string why = whyRefused(name, &stored, &folders);
  if (!why.empty()) {
    refuse(shown + ": " + why);
    return std::nullopt;
  }
  for (const std::string& folder : folders) {
    (void)writer_->directory(folder);  // checked with the whole name
    // Recorded so that later entries do not write the same folder again.
    folders_.insert(folder);
  }
  return stored;
}

int OpenWriter::addDirectory(const char* name) {
  const std::optional<std::string> stored = beginEntry(name);
  if (!stored) return -1;
  (void)writer_->directory(*stored);
  folders_.insert(*stored);
  return writeFailed() ? -1 : 0;
}

int OpenWriter::addFile(const char* name, long long size) {
  // The size is checked before the name only while the writer is usable; otherwise beginEntry
  // reports the unusable reason.
  if (unusable_.empty() && sizeRefusal(size) != WriteRefusal::kNone) {
    return refuse(std::string(name != nullptr ? name : "") + ": a size of " + std::to_string(size) +
                  " bytes, not 0 to 2147483647");
  }
  const std::optional<std::string> stored = beginEntry(name);
  if (!stored) return -1;
  (void)writer_->beginFile(*stored, size);
  files_.insert(*stored);
  // Kept in the host's form for messages about missing bytes.
  currentFile_ = name;
  return writeFailed() ? -1 : 0;
}

int OpenWriter::write(const char* data, size_t length) {
  if (!unusable_.empty()) return refuse(unusable_);
  // A null pointer is accepted with a length of 0.
  if (data == nullptr && length > 0) return refuse("no data to write");
  const int64_t left = writer_->dataLeft();
  // Example: for a 10-byte file after 4 bytes, left is 6, so a write of 7 bytes is refused with "7
  // bytes where 6 are left".
  if (length > static_cast<uint64_t>(left)) {
    return refuse((left == 0 ? std::string("no file awaits bytes")
                             : currentFile_ + ": " + std::to_string(length) + " bytes where " +
                                   std::to_string(left) + " are left"));
  }
  (void)writer_->piece(std::string_view(data, length));
  return writeFailed() ? -1 : 0;
}

int OpenWriter::close() {
  if (!unusable_.empty()) return refuse(unusable_);
  if (writer_->dataLeft() > 0) {
    return refuse(currentFile_ + ": still lacks " + std::to_string(writer_->dataLeft()) + " bytes");
  }
  (void)writer_->end();
  // The writer is released before the commit, so it is done with the file.
  writer_.reset();
  if (!output_->commit()) {
    // Nothing more can be written: the end record went out.
    unusable_ = archivePath_ + ": " + env_.lastFailureReason();
    return refuse(unusable_);
  }
  // Released only after a successful commit.
  output_.reset();
  return 0;
}

}  // namespace vesk

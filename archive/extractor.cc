// VeskPack::extract: recreates an archive's directories and files under a
// destination prefix.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "VeskPack.h"
#include "archive_walker.h"
#include "env.h"
#include "name_rules.h"
#include "operations.h"
#include "outcome.h"
#include "progress.h"
#include "stored_name.h"
#include "stream_copy.h"

namespace vesk {
namespace {

class Extraction : public ArchiveVisitor {
 public:
  Extraction(Env* env, const char* prefix, const char* filter, bool verbose)
      : env_(env),
        progress_(env),
        prefix_(prefix),
        destination_(env->openDestination(prefix)),
        filter_(filter),
        verbose_(verbose) {}
  ~Extraction() override { closeOutput(nullptr); }

  void directory(const Header& header, Outcome& outcome) override {
    if (!mayExtractAs(header.name)) return refuse(header, outcome, kRefusedName);
    // A folder that does not stand once its record is handled is lost with
    // all it would hold: reported, and the rest goes on.
    const Placed placed = destination_->createDirectory(localName(header));
    if (placed == Placed::kRefused) return refuse(header, outcome, kLinkInTheWay);
    if (placed == Placed::kFailed) outcome.note(kWriteFailed, localPath(header), env_->lastFailureReason());
    if (verbose_) progress_.line({"Ordner: ", header.name, "\n"});
  }

  File* beginFile(const Header& header, Outcome& outcome) override {
    if (!mayExtractAs(header.name)) {
      refuse(header, outcome, kRefusedName);
      return nullptr;
    }
    const bool selected = isSelected(header.name);
    if (outcome.reporter() != nullptr) outcome.reporter()->fileMet(selected);
    if (selected) {
      const std::string name = localName(header);
      Placed placed;
      output_ = destination_->createFile(name, &placed);
      // A link in the way makes the entry one to refuse; the rest goes on.
      if (placed == Placed::kRefused) {
        refuse(header, outcome, kLinkInTheWay);
        return nullptr;
      }
      if (output_ == nullptr) {
        outcome.stop(kOpenFailed, prefix_ + name, env_->lastFailureReason());
        return nullptr;
      }
      // Kept only for a reporter to name a failed close; nobody else asks.
      if (outcome.reporter() != nullptr) outputPath_ = prefix_ + name;
    }
    if (verbose_) progress_.line({"Datei: ", header.name, " Size: ", Decimal(header.size).text(), " Bytes\n"});
    return output_.get();
  }

  void endFile(Outcome& outcome) override { closeOutput(&outcome); }

 private:
  static constexpr char kRefusedName[] = "a name that would lead outside, or that this system can't hold";
  static constexpr char kLinkInTheWay[] = "a link stands in its path";

  static void refuse(const Header& header, Outcome& outcome, const char* why) {
    outcome.note(kArchiveDamaged, recordSubject(header.name, header.record), why);
  }

  bool isSelected(std::string_view name) const {
    return filter_[0] == '*' || name.find(filter_) != std::string_view::npos;
  }

  std::string localName(const Header& header) const { return toLocalPath(header.name, env_->separator()); }
  std::string localPath(const Header& header) const { return prefix_ + localName(header); }

  void closeOutput(Outcome* outcome) {
    if (output_ == nullptr) return;
    const bool closed = output_->close();
    output_.reset();
    if (!closed && outcome != nullptr) outcome->note(kWriteFailed, outputPath_, env_->lastFailureReason());
  }

  Env* env_;
  Progress progress_;
  std::string prefix_;
  std::unique_ptr<Destination> destination_;
  const char* filter_;
  bool verbose_;
  std::unique_ptr<File> output_;
  std::string outputPath_;
};

}  // namespace

VeskError extractOpenedArchive(FILE* archive, const char* destinationPrefix, const char* filter, bool verbose,
                               Reporter* reporter) {
  Outcome outcome(reporter);
  std::vector<char> buffer;
  bufferArchive(archive, buffer);
  {
    Extraction extraction(Env::Default(), destinationPrefix, filter, verbose);
    walkArchive(archive, extraction, outcome);
  }
  (void)std::fclose(archive);  // only read
  return outcome.result();
}

}  // namespace vesk

VeskError VeskPack::extract(char* archivePath, const char* destinationPrefix, char* filter,
                            bool verbose) {
  vesk::Env* env = vesk::Env::Default();
  // Read-only and shared with readers: nothing here ever writes the archive.
  FILE* archive = env->openStream(archivePath, "rb");
  if (archive == nullptr) return vesk::kOpenFailed;
  return vesk::extractOpenedArchive(archive, destinationPrefix, filter, verbose, nullptr);
}

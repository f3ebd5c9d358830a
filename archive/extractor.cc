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
  Extraction(Env* env, const char* prefix, const char* filter, bool verbose, const NameHandling& names)
      : env_(env),
        progress_(env),
        prefix_(env->fromCallerForm(prefix)),
        destination_(env->openDestination(prefix_)),
        filter_(filter),
        verbose_(verbose),
        names_(names) {}
  ~Extraction() override { closeOutput(nullptr); }

  void directory(const Header& header, Outcome& outcome) override {
    std::string name;
    if (!placeable(header, outcome, &name)) return;
    // A folder that does not stand once its record is handled is lost with
    // all it would hold: reported, and the rest goes on.
    const Placed placed = destination_->createDirectory(name);
    if (placed == Placed::kRefused) return refuse(header, outcome, kLinkInTheWay);
    if (placed == Placed::kFailed) outcome.note(kWriteFailed, prefix_ + name, env_->lastFailureReason());
    if (verbose_) progress_.line({"Ordner: ", lineName(header.name, name, names_.shownLocal), "\n"});
  }

  File* beginFile(const Header& header, Outcome& outcome) override {
    std::string name;
    if (!placeable(header, outcome, &name)) return nullptr;
    const bool selected = isSelected(header.name);
    if (outcome.reporter() != nullptr) outcome.reporter()->fileMet(selected);
    if (selected) {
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
    if (verbose_) {
      progress_.line({"Datei: ", lineName(header.name, name, names_.shownLocal), " Size: ", Decimal(header.size).text(),
                      " Bytes\n"});
    }
    return output_.get();
  }

  void endFile(Outcome& outcome) override { closeOutput(&outcome); }

  std::string subjectName(std::string_view storedName) override {
    return shownName(storedName, names_.codec, names_.shownLocal);
  }

 private:
  static constexpr char kRefusedName[] = "a name that would lead outside, or that this system can't hold";
  static constexpr char kLinkInTheWay[] = "a link stands in its path";

  void refuse(const Header& header, Outcome& outcome, const std::string& why) {
    outcome.note(kArchiveDamaged, recordSubject(subjectName(header.name), header.record), why);
  }

  // The entry's name in local form, in *local; false, with the entry
  // refused, where it has no such form or may not be extracted here. The
  // rule looks at the converted name, whose every byte means what it shows.
  bool placeable(const Header& header, Outcome& outcome, std::string* local) {
    std::string converted;
    if (!names_.codec.toLocal(header.name, &converted)) {
      refuse(header, outcome,
             "a name that can't be converted from " + names_.codec.archiveCharset() + " to " +
                 names_.codec.localCharset());
      return false;
    }
    if (!mayExtractAs(converted)) {
      refuse(header, outcome, kRefusedName);
      return false;
    }
    *local = toLocalPath(converted, env_->separator());
    return true;
  }

  bool isSelected(std::string_view name) const {
    return filter_[0] == '*' || name.find(filter_) != std::string_view::npos;
  }

  void closeOutput(Outcome* outcome) {
    if (output_ == nullptr) return;
    const bool closed = output_->close();
    output_.reset();
    if (!closed && outcome != nullptr) outcome->note(kWriteFailed, outputPath_, env_->lastFailureReason());
  }

  Env* env_;
  Progress progress_;
  std::string prefix_;  // local form
  std::unique_ptr<Destination> destination_;
  const char* filter_;
  bool verbose_;
  const NameHandling& names_;
  std::unique_ptr<File> output_;
  std::string outputPath_;
};

}  // namespace

VeskError extractOpenedArchive(FILE* archive, const char* destinationPrefix, const char* filter, bool verbose,
                               Reporter* reporter, const NameHandling& names) {
  Outcome outcome(reporter);
  std::vector<char> buffer;
  bufferArchive(archive, buffer);
  {
    Extraction extraction(Env::Default(), destinationPrefix, filter, verbose, names);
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
  FILE* archive = env->openStream(env->fromCallerForm(archivePath), "rb");
  if (archive == nullptr) return vesk::kOpenFailed;
  const std::unique_ptr<vesk::NameCodec> codec = env->openNameCodec("");
  return vesk::extractOpenedArchive(archive, destinationPrefix, filter, verbose, nullptr, {*codec, false});
}

// VeskPack::extract: recreates an archive's directories and files under a
// destination prefix.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "VeskPack.h"
#include "archive_walker.h"
#include "env.h"
#include "operations.h"
#include "outcome.h"
#include "progress.h"
#include "stored_name.h"
#include "stream_copy.h"

namespace vesk {
namespace {

class Extraction : public ArchiveVisitor {
 public:
  Extraction(Env* env, const char* prefix, const char* filter, bool verbose, Reporter* reporter,
             const Handling& handling)
      : env_(env),
        progress_(env, reporter),
        prefix_(env->fromCallerForm(prefix)),
        destination_(env->openDestination(prefix_)),
        filter_(filter),
        verbose_(verbose),
        handling_(handling),
        cleanup_(handling.carriesOn ? env->cleanUpOnInterrupt() : nullptr) {}
  ~Extraction() override { closeOutput(nullptr, true); }

  void directory(const Header& header, Outcome& outcome) override {
    std::string name;
    if (!placeable(header, outcome, &name)) return;
    // A folder that does not stand once its record is handled is lost with
    // all it would hold: reported, and the rest goes on.
    const Placed placed = destination_->createDirectory(name);
    if (placed == Placed::kRefused) return refuse(header, outcome, kLinkInTheWay);
    if (placed == Placed::kFailed) outcome.note(kWriteFailed, prefix_ + name, env_->lastFailureReason());
    if (verbose_ && (placed == Placed::kDone || !handling_.carriesOn)) {
      progress_.line({"Ordner: ", lineName(header.name, name, handling_.shownLocal), "\n"});
    }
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
      // The members stop here; a caller that carries on skips its data.
      if (output_ == nullptr) {
        if (handling_.carriesOn) {
          outcome.note(kOpenFailed, prefix_ + name, env_->lastFailureReason());
        } else {
          outcome.stop(kOpenFailed, prefix_ + name, env_->lastFailureReason());
        }
        return nullptr;
      }
      outputName_ = name;
      if (cleanup_ != nullptr) cleanup_->watch(prefix_ + name);
    }
    if (verbose_ && (output_ != nullptr || !handling_.carriesOn)) {
      progress_.line({"Datei: ", lineName(header.name, name, handling_.shownLocal), " Size: ",
                      Decimal(header.size).text(), " Bytes\n"});
    }
    return output_.get();
  }

  std::string endFile(Outcome& outcome, bool complete) override { return closeOutput(&outcome, complete); }

  std::string subjectName(std::string_view storedName) override {
    return shownName(storedName, handling_.codec, handling_.shownLocal);
  }

 private:
  static constexpr char kLinkInTheWay[] = "a link stands in its path";
  static constexpr char kRemoved[] = "removed";

  void refuse(const Header& header, Outcome& outcome, const std::string& why) {
    outcome.note(kArchiveDamaged, recordSubject(subjectName(header.name), header.record), why);
  }

  // The entry's name in local form, in *local; false, with the entry
  // refused, where it has no such form or may not be extracted here.
  bool placeable(const Header& header, Outcome& outcome, std::string* local) {
    const std::string why = whyNotExtractable(header.name, handling_.codec, local);
    if (why.empty()) return true;
    refuse(header, outcome, why);
    return false;
  }

  bool isSelected(std::string_view name) const {
    return filter_[0] == '*' || name.find(filter_) != std::string_view::npos;
  }

  // Closes the output; a file not written whole is removed where the caller
  // carries on, which the returned text tells.
  std::string closeOutput(Outcome* outcome, bool complete) {
    if (output_ == nullptr) return "";
    bool closed = output_->close();
    const std::string reason = closed ? "" : env_->lastFailureReason();
    output_.reset();
    const bool removed = handling_.carriesOn && (!closed || !complete) && destination_->removeFile(outputName_);
    if (cleanup_ != nullptr) cleanup_->forget();
    if (!closed && outcome != nullptr) {
      outcome->note(kWriteFailed, prefix_ + outputName_, removed ? reason + "; " + kRemoved : reason);
    }
    return removed && closed ? kRemoved : "";
  }

  Env* env_;
  Progress progress_;
  std::string prefix_;  // local form
  std::unique_ptr<Destination> destination_;
  const char* filter_;
  bool verbose_;
  const Handling& handling_;
  std::unique_ptr<InterruptCleanup> cleanup_;  // where the caller carries on
  std::unique_ptr<File> output_;
  std::string outputName_;  // local form
};

}  // namespace

VeskError extractOpenedArchive(FILE* archive, const char* destinationPrefix, const char* filter, bool verbose,
                               Reporter* reporter, const Handling& handling) {
  Outcome outcome(reporter);
  std::vector<char> buffer;
  bufferArchive(archive, buffer);
  {
    Extraction extraction(Env::Default(), destinationPrefix, filter, verbose, reporter, handling);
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

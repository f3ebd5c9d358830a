// VeskPack::extract: recreates an archive's directories and files under a
// destination prefix.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "VeskPack.h"
#include "archive_walker.h"
#include "env.h"
#include "extraction.h"
#include "extraction_crew.h"
#include "operations.h"
#include "outcome.h"
#include "progress.h"
#include "record.h"
#include "stored_name.h"
#include "stream_copy.h"

namespace vesk {
namespace {

// The reason given whenever the destination answers Placed::kRefused, for folders
// (reportDirectory) and files (reportCreated) alike.
constexpr char kLinkInTheWay[] = "a link stands in its path";
constexpr char kRemoved[] = "removed";

}  // namespace

// The fate is reset first, so a FileFate reused from file to file, such as fate_, never keeps an
// earlier file's failure. The system's reason is read right after the failing call, and only for
// kFailed; kRefused gets its own text later.
std::unique_ptr<File> createOutput(Env* env, Destination& destination, const std::string& name, FileFate* fate) {
  *fate = FileFate();
  std::unique_ptr<File> output = destination.createFile(name, &fate->placed);
  if (output == nullptr && fate->placed == Placed::kFailed) fate->openFailure = env->lastFailureReason();
  return output;
}

// Closes, then perhaps removes. For example, with complete false, a successful close and
// removesPartial true, the file is removed. With removesPartial false, as in the destructor and
// the members' endFile, a short file stays where it is.
void closeOutput(Env* env, std::unique_ptr<File> output, Destination& destination, const std::string& name,
                 bool complete, bool removesPartial, FileFate* fate) {
  fate->closed = output->close();
  if (!fate->closed) fate->closeFailure = env->lastFailureReason();
  // The handle is released before removeFile runs, so the file is no longer held open at that
  // point.
  output.reset();
  // removed is true only where removal was asked for and removeFile reported success.
  fate->removed = removesPartial && (!fate->closed || !complete) && destination.removeFile(name);
}

// The filter is turned into local form only where names are shown that way, matching what
// matchedName compares against. destination_ is opened here, before firstEntry may create its
// folder.
Extraction::Extraction(const char* prefix, const char* filter, bool verbose, Reporter* reporter,
                       const Handling& handling, DestinationMaker makeDestination)
    : env_(&handling.env),
      progress_(env_, reporter),
      prefix_(env_->fromCallerForm(prefix)),
      destination_(env_->openDestination(prefix_)),
      ownSelection_({handling.shownLocal ? localFilter(filter, env_->separator()) : filter}, {}),
      selection_(handling.selection != nullptr ? handling.selection : &ownSelection_),
      makeDestination_(std::move(makeDestination)),
      verbose_(verbose),
      handling_(handling),
      cleanup_(handling.carriesOn ? env_->cleanUpOnInterrupt(false) : nullptr) {}

// A file still open when the walk ends is closed and kept, since complete is true and
// removesPartial is false.
Extraction::~Extraction() {
  if (output_ != nullptr) closeOutput(env_, std::move(output_), *destination_, outputName_, true, false, &fate_);
}

void Extraction::directory(const Header& header, Outcome& outcome) {
  std::string name;
  // placeable has already noted a refusal; an excluded folder is skipped without a word.
  if (!placeable(header, outcome, &name) || excludes(header, name)) return;
  reportDirectory(header, name, makeDirectory(name), outcome);
}

FileFate Extraction::makeDirectory(const std::string& name) {
  FileFate fate;
  fate.placed = destination_->createDirectory(name);
  if (fate.placed == Placed::kFailed) fate.openFailure = env_->lastFailureReason();
  return fate;
}

void Extraction::reportDirectory(const Header& header, const std::string& name, const FileFate& fate,
                                 Outcome& outcome) {
  // A folder that does not stand once its record is handled is lost with
  // all it would hold: reported, and the rest goes on.
  if (fate.placed == Placed::kRefused) return refuse(header, outcome, kLinkInTheWay);
  // A failed folder is noted, and the walk goes on to the next entry.
  if (fate.placed == Placed::kFailed) outcome.note(kWriteFailed, prefix_ + name, fate.openFailure);
  passed(header.record, -1);
  // The members print a folder's line even where it failed; a caller that carries on prints it
  // only for a folder that was made.
  if (verbose_ && (fate.placed == Placed::kDone || !handling_.carriesOn)) {
    progress_.line({"Ordner: ", lineName(*env_, header.name, name, handling_.shownLocal), "\n"});
  }
  if (fate.placed == Placed::kDone) outcome.entryDone(name, -1);
}

bool Extraction::extractable(const Header& header, std::string* name) const {
  return whyNotExtractable(*env_, header.name, handling_.codec, name).empty();
}

bool Extraction::excludes(const Header& header, const std::string& name) const {
  return selection_->excludes(matchedName(header.name, name));
}

// The meter's position is records times kRecordSize; a fileBytes of -1 leaves the count of
// finished files alone.
void Extraction::passed(int64_t records, int64_t fileBytes) {
  if (handling_.meter == nullptr) return;
  handling_.meter->archiveAt(records * static_cast<int64_t>(kRecordSize));
  if (fileBytes >= 0) handling_.meter->fileDone(fileBytes);
}

File* Extraction::beginFile(const Header& header, Outcome& outcome) {
  return beginFile(header, planFile(header), outcome);
}

File* Extraction::beginFile(const Header& header, const FilePlan& plan, Outcome& outcome) {
  if (plan.plan == Plan::kRefuse) {
    refuse(header, outcome, plan.why, *plan.failure);
    return nullptr;
  }
  const std::string& name = plan.name;
  const bool selected = plan.plan == Plan::kWrite;
  if (outcome.reporter() != nullptr) outcome.reporter()->fileMet(selected);
  if (!selected) {
    // A passed file still moves the meter past its data records, since the walk skips them.
    passed(header.record + dataRecordCount(header.size), -1);
    // The members print a line for every file record.
    if (!handling_.carriesOn) fileLine(header.name, header.size, name);
    return nullptr;
  }
  if (cleanup_ != nullptr) cleanup_->watch(prefix_ + name);
  // outputName_ and the header are kept only for a created file, because endFile does nothing when
  // output_ is null.
  output_ = createOutput(env_, *destination_, name, &fate_);
  if (cleanup_ != nullptr) cleanup_->created(output_ != nullptr);
  if (output_ != nullptr) {
    outputName_ = name;
    outputStored_.assign(header.name);
    outputHeader_ = header;
    // Points the copied header at the name's own copy, so that reportClosed reads a valid name.
    outputHeader_.name = outputStored_;
  }
  reportCreated(header, name, fate_, outcome);
  return output_.get();
}

std::string Extraction::endFile(Outcome& outcome, bool complete) {
  if (output_ == nullptr) return "";
  // Only a caller that carries on removes a short or failed file; the members keep what was
  // written.
  closeOutput(env_, std::move(output_), *destination_, outputName_, complete, handling_.carriesOn, &fate_);
  if (cleanup_ != nullptr) cleanup_->forget();
  return reportClosed(outputHeader_, outputName_, fate_, outcome);
}

std::string Extraction::subjectName(std::string_view storedName) {
  return shownName(*env_, storedName, handling_.codec, handling_.shownLocal);
}

Extraction::FilePlan Extraction::planFile(const Header& header) {
  FilePlan plan;
  // Where why is non-empty, plan.plan keeps its default kRefuse.
  plan.why = whyNotExtractable(*env_, header.name, handling_.codec, &plan.name, &plan.failure);
  if (plan.why.empty()) plan.plan = isSelected(header.name, plan.name) ? Plan::kWrite : Plan::kPass;
  return plan;
}

void Extraction::reportCreated(const Header& header, const std::string& name, const FileFate& fate,
                               Outcome& outcome) {
  // A link in the way makes the entry one to refuse; the rest goes on.
  if (fate.placed == Placed::kRefused) return refuse(header, outcome, kLinkInTheWay);
  if (fate.placed == Placed::kFailed) {
    // The members stop here; a caller that carries on skips its data.
    if (handling_.carriesOn) {
      outcome.note(kOpenFailed, prefix_ + name, fate.openFailure);
    } else {
      outcome.stop(kOpenFailed, prefix_ + name, fate.openFailure);
    }
    return;
  }
  // The members print the line when the file is created; a caller that carries on prints it in
  // reportClosed, and only once the file is whole.
  if (!handling_.carriesOn) fileLine(header.name, header.size, name);
}

void Extraction::fileLine(std::string_view storedName, int32_t size, const std::string& name) {
  if (!verbose_) return;
  progress_.line({"Datei: ", lineName(*env_, storedName, name, handling_.shownLocal), " Size: ", Decimal(size).text(),
                  " Bytes\n"});
}

std::string Extraction::reportClosed(const Header& header, const std::string& name, const FileFate& fate,
                                     Outcome& outcome) {
  // For example, a file that closed but was removed for short data gives no line, meter bytes of
  // -1, and the return value "removed".
  const bool whole = fate.closed && !fate.removed;
  if (whole) {
    if (handling_.carriesOn) fileLine(header.name, header.size, name);
    outcome.entryDone(name, header.size);
  }
  passed(header.record + dataRecordCount(header.size), whole ? header.size : -1);
  if (!fate.closed) {
    // A failed close that led to removal says both in one message, such as "<reason>; removed".
    outcome.note(kWriteFailed, prefix_ + name, fate.removed ? fate.closeFailure + "; " + kRemoved : fate.closeFailure);
  }
  // "removed" is returned only after a good close; after a failed close, the removal is already in
  // the note above.
  return fate.removed && fate.closed ? kRemoved : "";
}

void Extraction::refuse(const Header& header, Outcome& outcome, const std::string& why, const VeskError& failure) {
  outcome.note(failure, recordSubject(subjectName(header.name), header.record), why);
}

// The entry's name in local form, in *local; false, with the entry refused,
// where it has no such form or may not be extracted here.
bool Extraction::placeable(const Header& header, Outcome& outcome, std::string* local) {
  const VeskError* failure = nullptr;
  // *failure is dereferenced only when why is non-empty.
  const std::string why = whyNotExtractable(*env_, header.name, handling_.codec, local, &failure);
  if (why.empty()) return true;
  refuse(header, outcome, why, *failure);
  return false;
}

// Names shown in local form are matched in it, whole characters against
// whole characters; the members match the stored bytes.
bool Extraction::isSelected(std::string_view storedName, const std::string& localName) {
  return selection_->chooses(matchedName(storedName, localName));
}

std::string_view Extraction::matchedName(std::string_view storedName, const std::string& localName) const {
  return handling_.shownLocal ? std::string_view(localName) : storedName;
}

// makeDestination_ runs only here, before the first entry. If it fails, the walk stops with
// kOpenFailed.
void Extraction::firstEntry(Outcome& outcome) {
  if (makeDestination_ == nullptr) return;
  if (!makeDestination_()) return outcome.stop(kOpenFailed);
  // Held anew: it was opened before its folder stood.
  destination_ = env_->openDestination(prefix_);
}

// The folder is the prefix up to and including its last separator. For example, "out/sub/x_" gives
// "out/sub/", and the loop creates "out" and then "out/sub". A prefix with no separator checks "."
// instead.
bool makeDestinationFolder(Env* env, const std::string& localPrefix) {
  const char separator = env->separator();
  const size_t last = localPrefix.rfind(separator);
  const std::string folder = last == std::string::npos ? "" : localPrefix.substr(0, last + 1);
  // The search starts at index 1, so a leading separator never yields an empty name to create:
  // "/a/b/" creates "/a" and then "/a/b".
  for (size_t at = folder.find(separator, 1); at != std::string::npos; at = folder.find(separator, at + 1)) {
    (void)env->createDirectory(folder.substr(0, at));  // the check below tells what failed
  }
  return env->isWritableFolder(folder.empty() ? "." : folder);
}

VeskError extractOpenedArchive(SequentialFile& archive, const char* destinationPrefix, const char* filter,
                               bool verbose, Reporter* reporter, const Handling& handling, unsigned jobs,
                               DestinationMaker makeDestination) {
  Outcome outcome(reporter);
  Extraction extraction(destinationPrefix, filter, verbose, reporter, handling, std::move(makeDestination));
  // Only the tool's way of carrying on has threads: the members stop at a
  // failure and print every line as it happens.
  const bool crewed = handling.carriesOn && jobs > 1 && extractWithCrew(archive, extraction, jobs, outcome);
  // This also covers the case where extractWithCrew returned false, since it has read nothing by
  // then.
  if (!crewed) walkArchive(archive, extraction, outcome);
  return outcome.result();
}

}  // namespace vesk

// Uses the members' handling, no reporter and a single job, so this path never uses the crew and
// stops at the first failure.
VeskError VeskPack::extract(char* archivePath, const char* destinationPrefix, char* filter,
                            bool verbose) {
  vesk::Env* env = vesk::Env::Default();
  // Read-only and shared with readers: nothing here ever writes the archive.
  const std::unique_ptr<vesk::SequentialFile> archive =
      env->openArchive(env->fromCallerForm(archivePath), vesk::ArchiveSource::kRegularFile);
  // No extraction is tried when the archive cannot be opened.
  if (archive == nullptr) return vesk::kOpenFailed;
  const std::unique_ptr<vesk::NameCodec> codec = env->openNameCodec("");
  return vesk::extractOpenedArchive(*archive, destinationPrefix, filter, verbose, nullptr,
                                    vesk::Handling::forMembers(*env, *codec), 1);
}

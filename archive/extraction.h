// Extraction as one thread does it, and the pieces that threads writing
// files side by side share with it: creating, closing and reporting a file.
#ifndef VESK_ARCHIVE_EXTRACTION_H_
#define VESK_ARCHIVE_EXTRACTION_H_

#include <memory>
#include <string>
#include <string_view>

#include "archive_walker.h"
#include "env.h"
#include "operations.h"
#include "outcome.h"
#include "progress.h"
#include "selection.h"

namespace vesk {

// What became of one selected file.
struct FileFate {
  Placed placed = Placed::kDone;
  std::string openFailure;  // why it could not be created
  bool closed = true;       // written whole and closed without error
  std::string closeFailure;
  bool removed = false;     // not written whole, and removed
};

// Creates prefix + name beneath destination; nullptr with the fate told.
std::unique_ptr<File> createOutput(Env* env, Destination& destination, const std::string& name, FileFate* fate);

// Closes a file that was created; one not written whole (or whose data was
// not complete) is removed where removesPartial.
void closeOutput(Env* env, std::unique_ptr<File> output, Destination& destination, const std::string& name,
                 bool complete, bool removesPartial, FileFate* fate);

class Extraction : public ArchiveVisitor {
 public:
  Extraction(const char* prefix, const char* filter, bool verbose, Reporter* reporter,
             const Handling& handling, DestinationMaker makeDestination = nullptr);
  ~Extraction() override;

  void directory(const Header& header, Outcome& outcome) override;
  File* beginFile(const Header& header, Outcome& outcome) override;
  std::string endFile(Outcome& outcome, bool complete) override;
  std::string subjectName(std::string_view storedName) override;
  void firstEntry(Outcome& outcome) override;

  // What beginFile does with a file: write it, pass over it (not selected:
  // nothing said but fileMet), or refuse it.
  enum class Plan { kWrite, kPass, kRefuse };
  struct FilePlan {
    Plan plan = Plan::kRefuse;
    std::string name;  // local form, where not refused
    std::string why;   // where refused
    const VeskError* failure = nullptr;  // what a refusal adds to the result
  };
  // Counts the file for the filters that choose it.
  FilePlan planFile(const Header& header);
  // beginFile for a plan made already: the name is converted once.
  File* beginFile(const Header& header, const FilePlan& plan, Outcome& outcome);
  // A folder's making and its saying, for a caller that says it later.
  FileFate makeDirectory(const std::string& name);
  void reportDirectory(const Header& header, const std::string& name, const FileFate& fate, Outcome& outcome);
  // Whether the entry may be extracted, with its local name in *name.
  bool extractable(const Header& header, std::string* name) const;
  // Whether a folder of this local name is left out.
  bool excludes(const Header& header, const std::string& name) const;
  // Says what became of a file written elsewhere, as beginFile and endFile
  // say it; the text for the walk's message where the data was cut short.
  // Where the caller carries on, a file's line comes only once it is
  // written whole; the members print it as the file is created.
  void reportCreated(const Header& header, const std::string& name, const FileFate& fate, Outcome& outcome);
  std::string reportClosed(const Header& header, const std::string& name, const FileFate& fate, Outcome& outcome);

  Env& env() const { return *env_; }
  const std::string& prefix() const { return prefix_; }

 private:
  void refuse(const Header& header, Outcome& outcome, const std::string& why,
              const VeskError& failure = kArchiveDamaged);
  void fileLine(std::string_view storedName, int32_t size, const std::string& name);
  bool placeable(const Header& header, Outcome& outcome, std::string* local);
  bool isSelected(std::string_view storedName, const std::string& localName);
  // The name as the selection takes it.
  std::string_view matchedName(std::string_view storedName, const std::string& localName) const;
  // An entry done, for the meter: the records read up to its end, and a
  // file's bytes where it was written whole (else -1).
  void passed(int64_t records, int64_t fileBytes);

  Env* env_;
  Progress progress_;
  std::string prefix_;  // local form
  std::unique_ptr<Destination> destination_;
  Selection ownSelection_;  // the filter, local form where names are shown so, else stored
  Selection* selection_;    // the caller's, else the own
  DestinationMaker makeDestination_;
  bool verbose_;
  const Handling& handling_;
  std::unique_ptr<InterruptCleanup> cleanup_;  // where the caller carries on
  std::unique_ptr<File> output_;
  std::string outputName_;  // local form
  std::string outputStored_;  // its header's name, which outlives the record
  Header outputHeader_;
  FileFate fate_;
};

}  // namespace vesk

#endif  // VESK_ARCHIVE_EXTRACTION_H_

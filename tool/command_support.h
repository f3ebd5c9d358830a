// What the tool's commands share: the reporter that names each problem,
// opening an archive, DIR as a folder, and the choices made by name.
#ifndef VESK_TOOL_COMMAND_SUPPORT_H_
#define VESK_TOOL_COMMAND_SUPPORT_H_

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "archive_reader.h"
#include "env.h"
#include "outcome.h"
#include "selection.h"
#include "terminal_meter.h"

namespace vesk_tool {

// An archive operand as messages name it.
std::string shownArchive(const std::string& archive);

// Names each problem as it happens, and counts the files an extraction meets.
class ToolReporter : public vesk::Reporter {
 public:
  explicit ToolReporter(std::string archive = "") : archive_(std::move(archive)) {}

  // Subjects are local paths and names.
  void problem(const VeskError& failure, const std::string& subject, const std::string& why) override;
  void fileMet(bool selected) override {
    ++files_;
    if (selected) ++selected_;
  }
  void notAnArchive(const std::string& why) override;
  // The tool reports and ends; a prompt would hang a script or a pipe.
  bool waitsForKey() const override { return false; }
  void notice(const std::string& subject, const std::string& why) override;

  // The exit status of a result, naming it where no problem did.
  int finish(const VeskError& result) const;

  // A problem the tool said itself.
  void said() { ++problems_; }
  int problems() const { return problems_; }
  int files() const { return files_; }
  int selected() const { return selected_; }

 private:
  std::string archive_;
  int problems_ = 0;
  int files_ = 0;
  int selected_ = 0;
};

// Names stored names in local form in a reader's problems.
class LocalNamer : public vesk::SubjectNamer {
 public:
  explicit LocalNamer(vesk::NameCodec& codec) : codec_(codec) {}
  std::string subjectName(std::string_view storedName) override;

 private:
  vesk::NameCodec& codec_;
};

// The library joins paths as they stand; people expect "dir" to mean "dir/".
// An empty DIR stays empty, the current directory, and never becomes "/".
std::string asDirectory(std::string directory);

// The archive opened for reading front to back, or nullptr with the
// problem named.
std::unique_ptr<vesk::SequentialFile> openArchive(const std::string& archive, ToolReporter& reporter);

// Texts typed to match names, as they are matched against local names.
std::vector<std::string> typedTexts(const std::vector<std::string>& typed);

// The FILTERs (every file where none is given) and the --exclude texts.
vesk::Selection selectionOf(const std::vector<std::string>& filters, const Invocation& call);

// Names each FILTER that chose no file; whether there was one.
bool nameUnusedFilters(const vesk::Selection& selection, const std::vector<std::string>& filters,
                       const std::string& archive);

// The --progress line, where it is asked for and standard error is a
// terminal; archive, where given, is the one read, whose size is the total.
std::unique_ptr<TerminalMeter> meterFor(const Invocation& call, vesk::SequentialFile* archive);

}  // namespace vesk_tool

#endif  // VESK_TOOL_COMMAND_SUPPORT_H_

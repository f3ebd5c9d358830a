#include "commands.h"

#include <algorithm>
#include <cstdio>

#include "VeskPack.h"
#include "VeskSound.h"
#include "archive_walker.h"
#include "console.h"
#include "env.h"
#include "escape.h"
#include "operations.h"
#include "stored_name.h"

namespace vesk_tool {
namespace {

using vesk::Env;

// An archive operand as messages name it.
std::string shownArchive(const std::string& archive) {
  return archive == kStandardStream ? "standard input" : archive;
}

// Names each problem as it happens, and counts the files an extraction meets.
class ToolReporter : public vesk::Reporter {
 public:
  explicit ToolReporter(std::string archive = "") : archive_(std::move(archive)) {}

  // Subjects are local paths and names.
  void problem(const VeskError& failure, const std::string& subject, const std::string& why) override {
    Env* env = Env::Default();
    complain(env->localToTerminal(subject),
             vesk::console::toTerminalEncoding(std::string(failure.text, failure.length)), why);
    ++problems_;
  }
  void fileMet(bool selected) override {
    ++files_;
    if (selected) ++selected_;
  }
  void notAnArchive(const std::string& why) override {
    complain(Env::Default()->localToTerminal(shownArchive(archive_)), "not a vesk archive", why);
    ++problems_;
  }
  // The tool reports and ends; a prompt would hang a script or a pipe.
  bool waitsForKey() const override { return false; }
  void notice(const std::string& subject, const std::string& why) override {
    complain(Env::Default()->localToTerminal(subject), why);
  }

  // The exit status of a result, naming it where no problem did.
  int finish(const VeskError& result) const {
    if (result.failed && problems_ == 0) {
      complain("", vesk::console::toTerminalEncoding(std::string(result.text, result.length)));
    }
    return result.failed || problems_ > 0 ? 1 : 0;
  }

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

// The library joins paths as they stand; people expect "dir" to mean "dir/".
// An empty DIR stays empty, the current directory, and never becomes "/".
std::string asDirectory(std::string directory) {
  const char separator = Env::Default()->separator();
  if (!directory.empty() && directory.back() != separator) directory += separator;
  return directory;
}

// Makes the destination and every folder above it; false, with the
// destination itself named, where it does not stand or can't be written.
bool destinationReady(const std::string& directory) {
  Env* env = Env::Default();
  if (vesk::makeDestinationFolder(env, env->fromCallerForm(asDirectory(directory)))) return true;
  complain(env->localToTerminal(directory.empty() ? "." : directory), "can't extract into this folder",
           env->lastFailureReason());
  return false;
}

// The archive opened for reading front to back, or nullptr with the
// problem named.
std::unique_ptr<vesk::SequentialFile> openArchive(const std::string& archive, ToolReporter& reporter) {
  Env* env = Env::Default();
  if (archive == kStandardStream) {
    std::unique_ptr<vesk::SequentialFile> stream = vesk::console::standardInput();
    if (stream == nullptr) reporter.problem(vesk::kOpenFailed, shownArchive(archive), env->lastFailureReason());
    return stream;
  }
  const std::string local = env->fromCallerForm(archive);
  std::unique_ptr<vesk::SequentialFile> stream = env->openArchive(local, true);
  if (stream == nullptr) reporter.problem(vesk::kOpenFailed, local, env->lastFailureReason());
  return stream;
}

class Listing : public vesk::ArchiveVisitor {
 public:
  Listing(FILE* out, vesk::NameCodec& codec) : out_(out), codec_(codec) {}

  void directory(const vesk::Header& header, vesk::Outcome&) override {
    print("ordner", "-", header.name);
  }
  vesk::File* beginFile(const vesk::Header& header, vesk::Outcome&) override {
    print("file", std::to_string(header.size), header.name);
    return nullptr;
  }
  std::string endFile(vesk::Outcome&, bool) override { return ""; }
  std::string subjectName(std::string_view storedName) override {
    return vesk::shownName(*Env::Default(), storedName, codec_, true);
  }

 private:
  // In local form; a name with none shows its bytes, escaped.
  void print(const char* kind, const std::string& size, std::string_view name) {
    const std::string shown = Env::Default()->localToTerminal(subjectName(name));
    std::fprintf(out_, "%-6s %10s %s\n", kind, size.c_str(), vesk::escaped(shown, Env::Default()->separator()).c_str());
  }

  FILE* out_;
  vesk::NameCodec& codec_;
};

// Reads every record as an extraction does and names what it would refuse,
// writing nothing.
class Check : public vesk::ArchiveVisitor {
 public:
  explicit Check(vesk::NameCodec& codec) : codec_(codec) {}

  void directory(const vesk::Header& header, vesk::Outcome& outcome) override {
    if (extractable(header, outcome)) ++folders_;
  }
  vesk::File* beginFile(const vesk::Header& header, vesk::Outcome& outcome) override {
    if (extractable(header, outcome)) {
      ++files_;
      bytes_ += header.size;
    }
    return nullptr;
  }
  std::string endFile(vesk::Outcome&, bool) override { return ""; }
  std::string subjectName(std::string_view storedName) override {
    return vesk::shownName(*Env::Default(), storedName, codec_, true);
  }

  int64_t files() const { return files_; }
  int64_t folders() const { return folders_; }
  int64_t bytes() const { return bytes_; }

 private:
  bool extractable(const vesk::Header& header, vesk::Outcome& outcome) {
    std::string local;
    const VeskError* failure = nullptr;
    const std::string why = vesk::whyNotExtractable(*Env::Default(), header.name, codec_, &local, &failure);
    if (!why.empty()) outcome.note(*failure, vesk::recordSubject(subjectName(header.name), header.record), why);
    return why.empty();
  }

  vesk::NameCodec& codec_;
  int64_t files_ = 0;
  int64_t folders_ = 0;
  int64_t bytes_ = 0;
};

std::string counted(int64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

void complain(const std::string& subject, const std::string& text, const std::string& why) {
  std::fflush(stdout);
  std::string line = "vesk: ";
  if (!subject.empty()) line += vesk::escaped(subject, Env::Default()->separator()) + ": ";
  line += text;
  if (!why.empty()) line += " (" + why + ")";
  std::fprintf(stderr, "%s\n", line.c_str());
}

int packCommand(const Invocation& call) {
  const std::string& directory = call.operands[0];
  const std::string& archive = call.operands[1];
  ToolReporter reporter;
  const std::string source = asDirectory(directory);
  const vesk::Handling handling = vesk::Handling::forTool(*Env::Default(), call.codec);
  if (archive != kStandardStream) {
    return reporter.finish(vesk::packTreeWhole(source.c_str(), archive.c_str(), &reporter, handling, call.jobs));
  }
  const VeskError result =
      vesk::packTreeInto(*call.archiveOut, "standard output", source.c_str(), &reporter, handling, call.jobs);
  const int status = reporter.finish(result);
  if (call.archiveOut->close() || result.failed) return status;
  complain("standard output", "write error", Env::Default()->lastFailureReason());
  return 1;
}

int extractCommand(const Invocation& call) {
  const std::string& archive = call.operands[0];
  const std::string& directory = call.operands[1];
  const char* filter = call.operands.size() > 2 ? call.operands[2].c_str() : nullptr;
  ToolReporter reporter(archive);
  // Typed in local form, matched against local names.
  const std::string selection = filter != nullptr ? Env::Default()->fromCallerForm(filter) : "*";
  if (filter != nullptr && filter[0] == '*' && filter[1] != '\0') {
    complain(filter, "a filter that begins with \"*\" selects every file");
  }
  const std::unique_ptr<vesk::SequentialFile> stream = openArchive(archive, reporter);
  if (stream == nullptr) return 1;
  const std::string destination = asDirectory(directory);
  const vesk::Handling handling = vesk::Handling::forTool(*Env::Default(), call.codec);
  // DIR is made only for an archive that shows an entry.
  const VeskError result = vesk::extractOpenedArchive(*stream, destination.c_str(), selection.c_str(), !call.quiet,
                                                      &reporter, handling, call.jobs,
                                                      [&] {
                                                        if (destinationReady(directory)) return true;
                                                        reporter.said();
                                                        return false;
                                                      });
  const int status = reporter.finish(result);
  if (filter != nullptr && reporter.files() > 0 && reporter.selected() == 0) {
    complain(filter, "no file of " + shownArchive(archive) + " matches this filter");
    return 1;
  }
  return status;
}

int listCommand(const Invocation& call) {
  const std::string& archive = call.operands[0];
  ToolReporter reporter(archive);
  const std::unique_ptr<vesk::SequentialFile> stream = openArchive(archive, reporter);
  if (stream == nullptr) return 1;
  Listing listing(call.results, call.codec);
  vesk::Outcome outcome(&reporter);
  vesk::walkArchive(*stream, listing, outcome);
  return reporter.finish(outcome.result());
}

int testCommand(const Invocation& call) {
  const std::string& archive = call.operands[0];
  ToolReporter reporter(archive);
  const std::unique_ptr<vesk::SequentialFile> stream = openArchive(archive, reporter);
  if (stream == nullptr) return 1;
  Check check(call.codec);
  vesk::Outcome outcome(&reporter);
  vesk::walkArchive(*stream, check, outcome);
  const int status = reporter.finish(outcome.result());
  if (!call.quiet) {
    const std::string verdict = status == 0 ? "whole" : counted(std::max(reporter.problems(), 1), "problem", "problems");
    std::fprintf(call.results, "%s: %s, %s, %s: %s\n", vesk::escaped(Env::Default()->localToTerminal(shownArchive(archive)), Env::Default()->separator()).c_str(),
                 counted(check.files(), "file", "files").c_str(), counted(check.folders(), "folder", "folders").c_str(),
                 counted(check.bytes(), "byte", "bytes").c_str(), verdict.c_str());
  }
  return status;
}

int soundCommand(const Invocation& call) {
  const std::string& archive = call.operands[0];
  ToolReporter reporter;
  // The library opens it anew, as a file: this open only names what keeps
  // it shut.
  Env* env = Env::Default();
  const std::string local = env->fromCallerForm(archive);
  const bool opens = env->openArchive(local, false) != nullptr;
  if (!opens) reporter.problem(vesk::kOpenFailed, local, env->lastFailureReason());
  // The folder is made and printed even so, as a host would get it.
  std::fprintf(call.results, "%s\n", VeskSound_extract(archive.c_str()));
  return opens ? 0 : 1;
}

}  // namespace vesk_tool

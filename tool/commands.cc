#include "commands.h"

#include <algorithm>
#include <cstdio>

#include "VeskPack.h"
#include "VeskSound.h"
#include "archive_walker.h"
#include "env.h"
#include "escape.h"
#include "operations.h"
#include "stored_name.h"

namespace vesk_tool {
namespace {

using vesk::Env;

// Names each problem as it happens, and counts the files an extraction meets.
class ToolReporter : public vesk::Reporter {
 public:
  // Subjects are local paths and names.
  void problem(const VeskError& failure, const std::string& subject, const std::string& why) override {
    Env* env = Env::Default();
    complain(env->localToTerminal(subject), env->toTerminalEncoding(std::string(failure.text, failure.length)), why);
    ++problems_;
  }
  void fileMet(bool selected) override {
    ++files_;
    if (selected) ++selected_;
  }
  // The tool reports and ends; a prompt would hang a script or a pipe.
  bool waitsForKey() const override { return false; }

  // The exit status of a result, naming it where no problem did.
  int finish(const VeskError& result) const {
    if (!result.failed) return 0;
    if (problems_ == 0) complain("", Env::Default()->toTerminalEncoding(std::string(result.text, result.length)));
    return 1;
  }

  int files() const { return files_; }
  int selected() const { return selected_; }

 private:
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

void createDirectories(const std::string& directory) {
  Env* env = Env::Default();
  const std::string local = env->fromCallerForm(directory);
  for (size_t at = local.find(env->separator(), 1); at != std::string::npos;
       at = local.find(env->separator(), at + 1)) {
    (void)env->createDirectory(local.substr(0, at));  // extract reports what is missing
  }
}

// The archive opened for reading, or nullptr with the problem named.
FILE* openArchive(const std::string& archive, ToolReporter& reporter) {
  Env* env = Env::Default();
  const std::string local = env->fromCallerForm(archive);
  FILE* stream = env->openStream(local, "rb");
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
  void endFile(vesk::Outcome&) override {}
  std::string subjectName(std::string_view storedName) override {
    return vesk::shownName(storedName, codec_, true);
  }

 private:
  // In local form; a name with none shows its bytes, escaped.
  void print(const char* kind, const std::string& size, std::string_view name) {
    const std::string shown = Env::Default()->localToTerminal(subjectName(name));
    std::fprintf(out_, "%-6s %10s %s\n", kind, size.c_str(), escaped(shown).c_str());
  }

  FILE* out_;
  vesk::NameCodec& codec_;
};

}  // namespace

void complain(const std::string& subject, const std::string& text, const std::string& why) {
  std::fflush(stdout);
  std::string line = "vesk: ";
  if (!subject.empty()) line += escaped(subject) + ": ";
  line += text;
  if (!why.empty()) line += " (" + why + ")";
  std::fprintf(stderr, "%s\n", line.c_str());
}

int packCommand(const std::string& directory, const std::string& archive, vesk::NameCodec& codec) {
  ToolReporter reporter;
  return reporter.finish(
      vesk::packTree(asDirectory(directory).c_str(), archive.c_str(), &reporter, {codec, true}));
}

int extractCommand(const std::string& archive, const std::string& directory, const char* filter, bool verbose,
                   vesk::NameCodec& codec) {
  ToolReporter reporter;
  // Typed in local form, matched against stored names.
  std::string selection;
  if (!codec.toStored(filter != nullptr ? filter : "*", &selection)) {
    complain(filter, "no stored name can match this filter: it has no form in " + codec.archiveCharset());
    return 1;
  }
  // Stored names separate folders with "\"; a "/" written here means it,
  // on Windows too, where both separate folders.
  std::replace(selection.begin(), selection.end(), '/', '\\');
  // DIR is made only for an archive that opens.
  FILE* stream = openArchive(archive, reporter);
  if (stream == nullptr) return 1;
  const std::string destination = asDirectory(directory);
  createDirectories(destination);
  const VeskError result = vesk::extractOpenedArchive(stream, destination.c_str(), selection.c_str(), verbose,
                                                      &reporter, {codec, true});
  const int status = reporter.finish(result);
  if (filter != nullptr && reporter.files() > 0 && reporter.selected() == 0) {
    complain(filter, "no file of " + archive + " matches this filter");
    return 1;
  }
  return status;
}

int listCommand(const std::string& archive, FILE* out, vesk::NameCodec& codec) {
  ToolReporter reporter;
  FILE* stream = openArchive(archive, reporter);
  if (stream == nullptr) return 1;
  Listing listing(out, codec);
  vesk::Outcome outcome(&reporter);
  vesk::walkArchive(stream, listing, outcome);
  (void)std::fclose(stream);  // only read
  return reporter.finish(outcome.result());
}

int soundCommand(const std::string& archive, FILE* out) {
  ToolReporter reporter;
  // The library opens it anew: this open only names what keeps it shut.
  FILE* stream = openArchive(archive, reporter);
  if (stream != nullptr) (void)std::fclose(stream);  // only read
  const bool opens = stream != nullptr;
  // The folder is made and printed even so, as a host would get it.
  std::fprintf(out, "%s\n", VeskSound_extract(archive.c_str()));
  return opens ? 0 : 1;
}

}  // namespace vesk_tool

/*
 * Holds the helpers every command shares. ToolReporter counts each problem it names so that finish
 * can turn the library's result into an exit status. openArchive and typedTexts bring typed
 * operands into local form before the library sees them. selectionOf and nameUnusedFilters bracket
 * an extraction: the first builds the Selection, the second reads what it left unused.
 */
#include "command_support.h"

#include "console.h"
#include "env.h"
#include "stored_name.h"

namespace vesk_tool {

using vesk::Env;

std::string shownArchive(const std::string& archive) {
  // Only messages use this; the operand itself stays "-" for every comparison with
  // kStandardStream.
  return archive == kStandardStream ? "standard input" : archive;
}

void ToolReporter::problem(const VeskError& failure, const std::string& subject, const std::string& why) {
  Env* env = Env::Default();
  complain(env->localToTerminal(subject), vesk::console::toTerminalEncoding(std::string(failure.text, failure.length)),
           why);
  // The count makes finish report failure even when the library's result does not.
  ++problems_;
}

void ToolReporter::notAnArchive(const std::string& why) {
  complain(Env::Default()->localToTerminal(shownArchive(archive_)), "not a vesk archive", why);
  ++problems_;
}

void ToolReporter::notice(const std::string& subject, const std::string& why) {
  complain(Env::Default()->localToTerminal(subject), why);
}

int ToolReporter::finish(const VeskError& result) const {
  // A failed result that no problem() named is said here, with no subject, so such a failure is
  // never silent.
  if (result.failed && problems_ == 0) {
    complain("", vesk::console::toTerminalEncoding(std::string(result.text, result.length)));
  }
  return result.failed || problems_ > 0 ? 1 : 0;
}

std::string LocalNamer::subjectName(std::string_view storedName) {
  return vesk::shownName(*Env::Default(), storedName, codec_, true);
}

std::string asDirectory(std::string directory) {
  const char separator = Env::Default()->separator();
  // With "/" as separator, "out" becomes "out/", "out/" stays as it is, and "" stays empty.
  if (!directory.empty() && directory.back() != separator) directory += separator;
  return directory;
}

std::unique_ptr<vesk::SequentialFile> openArchive(const std::string& archive, ToolReporter& reporter) {
  Env* env = Env::Default();
  if (archive == kStandardStream) {
    std::unique_ptr<vesk::SequentialFile> stream = vesk::console::standardInput();
    // The subject is "standard input", since "-" would say nothing in a message.
    if (stream == nullptr) reporter.problem(vesk::kOpenFailed, shownArchive(archive), env->lastFailureReason());
    return stream;
  }
  const std::string local = env->fromCallerForm(archive);
  std::unique_ptr<vesk::SequentialFile> stream = env->openArchive(local, vesk::ArchiveSource::kAnyKind);
  if (stream == nullptr) reporter.problem(vesk::kOpenFailed, local, env->lastFailureReason());
  return stream;
}

std::vector<std::string> typedTexts(const std::vector<std::string>& typed) {
  Env* env = Env::Default();
  std::vector<std::string> texts;
  // Order is kept, so texts[i] comes from typed[i]; cat relies on this to pair found names with
  // what was typed.
  for (const std::string& text : typed) texts.push_back(vesk::localFilter(env->fromCallerForm(text), env->separator()));
  return texts;
}

vesk::Selection selectionOf(const std::vector<std::string>& filters, const Invocation& call) {
  for (const std::string& filter : filters) {
    // The filter is only warned about; it stays in the selection as typed.
    if (filter.size() > 1 && filter[0] == '*') complain(filter, "a filter that begins with \"*\" selects every file");
  }
  return vesk::Selection(filters.empty() ? std::vector<std::string>{"*"} : typedTexts(filters),
                         typedTexts(call.exclusions));
}

bool nameUnusedFilters(const vesk::Selection& selection, const std::vector<std::string>& filters,
                       const std::string& archive) {
  // With no FILTER the Selection holds the default "*", which is never named as unused.
  if (filters.empty()) return false;
  const std::vector<size_t> unused = selection.unused();
  // unused() indexes the texts built from filters, which keep their order, so each index also
  // picks the typed filter.
  for (size_t filter : unused) complain(filters[filter], "no file of " + shownArchive(archive) + " matches this filter");
  return !unused.empty();
}

std::unique_ptr<TerminalMeter> meterFor(const Invocation& call, vesk::SequentialFile* archive) {
  if (!call.progress || !vesk::console::isTerminal(stderr)) return nullptr;
  // pack reads no archive, so its meter's total is -1.
  return std::make_unique<TerminalMeter>(archive != nullptr ? archive->remaining() : -1);
}

}  // namespace vesk_tool

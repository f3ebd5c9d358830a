/*
 * Runs pack, extract, list, test and sound, and says each problem on standard error through
 * complain. A command names its ARCHIVE to ToolReporter, opens it with openArchive and hands the
 * stream to the library. It then turns the library's result and the reporter's count into the exit
 * status with finish. list and test walk the archive with visitors whose beginFile returns
 * nullptr: Listing prints each entry, and Check counts what extraction would accept and notes the
 * rest. extract and test reset their meter before finish, so its line ends before the closing
 * messages.
 */
#include "commands.h"

#include <algorithm>
#include <cstdio>

#include "VeskPack.h"
#include "VeskSound.h"
#include "archive_walker.h"
#include "command_support.h"
#include "console.h"
#include "env.h"
#include "escape.h"
#include "operations.h"
#include "stored_name.h"

namespace vesk_tool {
namespace {

using vesk::Env;

// Makes the destination and every folder above it; false, with the
// destination itself named, where it does not stand or can't be written.
bool destinationReady(const std::string& directory) {
  Env* env = Env::Default();
  // asDirectory comes first, so an empty DIR stays the current directory; a failure names DIR as
  // typed, or "." for an empty one.
  if (vesk::makeDestinationFolder(env, env->fromCallerForm(asDirectory(directory)))) return true;
  complain(env->localToTerminal(directory.empty() ? "." : directory), "can't extract into this folder",
           env->lastFailureReason());
  return false;
}

class Listing : public vesk::ArchiveVisitor {
 public:
  Listing(FILE* out, vesk::NameCodec& codec) : out_(out), codec_(codec) {}

  void directory(const vesk::Header& header, vesk::Outcome&) override {
    // Folders show "-" where files show a size.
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
    // The kind is padded to six columns and the size right-aligned in ten, so a 1234-byte file
    // prints "file", nine spaces, "1234", a space and its name.
    std::fprintf(out_, "%-6s %10s %s\n", kind, size.c_str(), vesk::escaped(shown, Env::Default()->separator()).c_str());
  }

  FILE* out_;
  vesk::NameCodec& codec_;
};

// Reads every record as an extraction does and names what it would refuse,
// writing nothing.
class Check : public vesk::ArchiveVisitor {
 public:
  Check(vesk::NameCodec& codec, vesk::Meter* meter) : codec_(codec), meter_(meter) {}

  void directory(const vesk::Header& header, vesk::Outcome& outcome) override {
    // A folder whose name would be refused is noted but not counted.
    if (extractable(header, outcome)) ++folders_;
    // A folder has no data records, so the meter stands at its header's record.
    if (meter_ != nullptr) meter_->archiveAt(header.record * static_cast<int64_t>(vesk::kRecordSize));
  }
  vesk::File* beginFile(const vesk::Header& header, vesk::Outcome& outcome) override {
    if (extractable(header, outcome)) {
      ++files_;
      bytes_ += header.size;
    }
    if (meter_ != nullptr) {
      // The meter moves past the entry's data: a header at record 10 with 3 data records puts it
      // at record 13, times kRecordSize bytes.
      meter_->archiveAt((header.record + vesk::dataRecordCount(header.size)) * static_cast<int64_t>(vesk::kRecordSize));
      // fileDone is told for every file, accepted or not.
      meter_->fileDone(header.size);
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
    // This relies on failure being set whenever a reason is given; the subject carries the
    // header's record number.
    if (!why.empty()) outcome.note(*failure, vesk::recordSubject(subjectName(header.name), header.record), why);
    return why.empty();
  }

  vesk::NameCodec& codec_;
  vesk::Meter* meter_;  // told as each entry is reached: the data is only passed
  int64_t files_ = 0;
  int64_t folders_ = 0;
  int64_t bytes_ = 0;
};

std::string counted(int64_t count, const char* one, const char* many) {
  // counted(1, "file", "files") gives "1 file"; 0 and 2 take the plural.
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

void complain(const std::string& subject, const std::string& text, const std::string& why) {
  // Flushing results first keeps them ahead of this message where both reach one terminal, and
  // clearing the meter line lets the message start on a line of its own.
  std::fflush(stdout);
  clearMeterLine();
  std::string line = "vesk: ";
  if (!subject.empty()) line += vesk::escaped(subject, Env::Default()->separator()) + ": ";
  line += text;
  if (!why.empty()) line += " (" + why + ")";
  // The subject "a.vsk", the text "not a vesk archive" and the why "short read" give "vesk: a.vsk:
  // not a vesk archive (short read)"; an empty subject or why drops its part.
  std::fprintf(stderr, "%s\n", line.c_str());
}

int packCommand(const Invocation& call) {
  const std::string& directory = call.operands[0];
  const std::string& archive = call.operands[1];
  ToolReporter reporter;
  const std::string source = asDirectory(directory);
  // Only --exclude texts go into this Selection; nothing is listed to include.
  vesk::Selection leftOut({}, typedTexts(call.exclusions));
  const std::unique_ptr<TerminalMeter> meter = meterFor(call, nullptr);
  vesk::Handling handling = vesk::Handling::forTool(*Env::Default(), call.codec);
  handling.selection = &leftOut;
  handling.sortedByName = call.sortedByName;
  handling.meter = meter.get();
  handling.packLines = meter == nullptr;  // the line takes their place
  if (archive != kStandardStream) {
    // The tool's work ends with the archive in place.
    vesk::console::holdInterruptsOncePacked();
    return reporter.finish(vesk::packTreeWhole(source.c_str(), archive.c_str(), &reporter, handling, call.jobs));
  }
  const VeskError result =
      vesk::packTreeInto(*call.archiveOut, "standard output", source.c_str(), &reporter, handling, call.jobs);
  const int status = reporter.finish(result);
  // A close failure is named only when packing itself succeeded, since finish has already named a
  // failed result.
  if (call.archiveOut->close() || result.failed) return status;
  complain("standard output", "write error", Env::Default()->lastFailureReason());
  return 1;
}

int extractCommand(const Invocation& call) {
  const std::string& archive = call.operands[0];
  const std::string& directory = call.operands[1];
  const std::vector<std::string> filters(call.operands.begin() + 2, call.operands.end());
  ToolReporter reporter(archive);
  vesk::Selection selection = selectionOf(filters, call);
  const std::unique_ptr<vesk::SequentialFile> stream = openArchive(archive, reporter);
  if (stream == nullptr) return 1;
  const std::string destination = asDirectory(directory);
  std::unique_ptr<TerminalMeter> meter = meterFor(call, stream.get());
  vesk::Handling handling = vesk::Handling::forTool(*Env::Default(), call.codec);
  handling.selection = &selection;
  handling.meter = meter.get();
  // DIR is made only for an archive that shows an entry.
  const VeskError result = vesk::extractOpenedArchive(*stream, destination.c_str(), "*", !call.quiet && meter == nullptr,
                                                      &reporter, handling, call.jobs,
                                                      [&] {
                                                        // said() counts the refusal as a problem, so finish
                                                        // returns 1 whatever the library's result.
                                                        if (destinationReady(directory)) return true;
                                                        reporter.said();
                                                        return false;
                                                      });
  meter.reset();  // its line ends before what is said of the whole
  const int status = reporter.finish(result);
  // An archive with no files leaves every filter unused, so none is named then.
  if (reporter.files() > 0 && nameUnusedFilters(selection, filters, archive)) return 1;
  return status;
}

int listCommand(const Invocation& call) {
  const std::string& archive = call.operands[0];
  ToolReporter reporter(archive);
  const std::unique_ptr<vesk::SequentialFile> stream = openArchive(archive, reporter);
  if (stream == nullptr) return 1;
  Listing listing(call.results, call.codec);
  vesk::Outcome outcome(&reporter);
  // Entries are printed to call.results as the walk meets them; problems go through the reporter.
  vesk::walkArchive(*stream, listing, outcome);
  return reporter.finish(outcome.result());
}

int testCommand(const Invocation& call) {
  const std::string& archive = call.operands[0];
  ToolReporter reporter(archive);
  const std::unique_ptr<vesk::SequentialFile> stream = openArchive(archive, reporter);
  if (stream == nullptr) return 1;
  std::unique_ptr<TerminalMeter> meter = meterFor(call, stream.get());
  Check check(call.codec, meter.get());
  vesk::Outcome outcome(&reporter);
  vesk::walkArchive(*stream, check, outcome);
  meter.reset();
  const int status = reporter.finish(outcome.result());
  if (!call.quiet) {
    // A failed result that no problem named still reads "1 problem", through max, not "0
    // problems".
    const std::string verdict = status == 0 ? "whole" : counted(std::max(reporter.problems(), 1), "problem", "problems");
    // For example: "a.vsk: 3 files, 1 folder, 42 bytes: whole".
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
  // The stream is dropped at once; only whether it opened matters.
  const bool opens = env->openArchive(local, vesk::ArchiveSource::kRegularFile) != nullptr;
  if (!opens) reporter.problem(vesk::kOpenFailed, local, env->lastFailureReason());
  // The folder is made and printed even so, as a host would get it.
  std::fprintf(call.results, "%s\n", VeskSound_extract(archive.c_str()));
  // The status comes from that open alone, not from the extraction.
  return opens ? 0 : 1;
}

}  // namespace vesk_tool

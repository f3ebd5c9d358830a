// vesk cat: the data of named files to standard output, as tar -xO does.
#include <cstdio>
#include <string>
#include <vector>

#include "archive_reader.h"
#include "command_support.h"
#include "commands.h"
#include "console.h"
#include "env.h"
#include "record.h"
#include "stored_name.h"

namespace vesk_tool {
namespace {

using vesk::Env;

enum class Found { kNot, kFolder, kFile };

}  // namespace

int catCommand(const Invocation& call) {
  const std::string& archive = call.operands[0];
  const std::vector<std::string> typed(call.operands.begin() + 1, call.operands.end());
  // As list shows names, "/" or "\" between folders.
  const std::vector<std::string> names = typedTexts(typed);
  std::vector<Found> found(names.size(), Found::kNot);
  ToolReporter reporter(archive);
  const std::unique_ptr<vesk::SequentialFile> stream = openArchive(archive, reporter);
  if (stream == nullptr) return 1;
  vesk::WritableFile* out = call.archiveOut;
  // A line redrawn between the data on the one terminal would garble both.
  std::unique_ptr<TerminalMeter> meter = call.archiveOutIsTerminal ? nullptr : meterFor(call, stream.get());
  Env* env = Env::Default();
  LocalNamer namer(call.codec);
  vesk::Outcome outcome(&reporter);
  {
    vesk::ArchiveReader reader(*stream, outcome, &namer);
    for (vesk::EntryType type = reader.next(); type != vesk::EntryType::kNone; type = reader.next()) {
      const vesk::Header& header = reader.header();
      const std::string name = namer.subjectName(header.name);
      bool wanted = false;
      for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] != name) continue;
        if (type == vesk::EntryType::kFile) {
          found[i] = Found::kFile;
          wanted = true;
        } else if (found[i] == Found::kNot) {
          found[i] = Found::kFolder;
        }
      }
      // The data of files not asked for is passed by the next step.
      for (std::string_view piece = wanted ? reader.nextPiece() : ""; !piece.empty(); piece = reader.nextPiece()) {
        out->append(piece.data(), piece.size());  // a failure shows when it is closed
      }
      if (meter == nullptr) continue;
      const bool file = type == vesk::EntryType::kFile;
      meter->archiveAt((header.record + (file ? vesk::dataRecordCount(header.size) : 0)) *
                       static_cast<int64_t>(vesk::kRecordSize));
      if (wanted) meter->fileDone(header.size);
    }
  }
  meter.reset();
  int status = reporter.finish(outcome.result());
  for (size_t i = 0; i < names.size(); ++i) {
    if (found[i] == Found::kFile) continue;
    complain(env->localToTerminal(typed[i]),
             found[i] == Found::kFolder ? "a folder of " + shownArchive(archive) + ", not a file"
                                        : "no file of " + shownArchive(archive) + " has this name");
    status = 1;
  }
  if (out->close()) return status;
  complain("standard output", "write error", env->lastFailureReason());
  return 1;
}

}  // namespace vesk_tool

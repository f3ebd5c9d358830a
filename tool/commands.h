// The commands of the vesk tool. Each returns the process's exit status:
// 0 on success, 1 on failure. Every problem is named on standard error as
// it happens, and nothing waits for a key.
#ifndef VESK_TOOL_COMMANDS_H_
#define VESK_TOOL_COMMANDS_H_

#include <cstdio>
#include <string>
#include <vector>

#include "env.h"

namespace vesk_tool {

// An ARCHIVE operand of "-" is standard input, or standard output for pack.
constexpr char kStandardStream[] = "-";

// What a command is given: its operands, and what the options and the
// standard streams made of them. Names go between codec's character set in
// the archive and local form on disk and on the terminal.
struct Invocation {
  std::vector<std::string> operands;  // after the command's name
  bool quiet;
  unsigned jobs;  // threads that write the files extract makes
  vesk::NameCodec& codec;
  // Where results go: standard output, or its copy where -q sent standard
  // output, and with it the library's progress lines, nowhere.
  FILE* results;
  // Standard output as it was before it was set aside, where the archive a
  // command writes is "-", or where cat writes files' data there; nullptr
  // otherwise.
  vesk::WritableFile* archiveOut;
  bool archiveOutIsTerminal;
  std::vector<std::string> exclusions;  // --exclude, as typed
  bool sortedByName;                    // --sort=name
  bool progress;                        // --progress
  bool foreground = false;  // -f: mount serves in this process
};

// DIR ARCHIVE
int packCommand(const Invocation& call);
// ARCHIVE DIR [FILTER...]; with no FILTER, every file.
int extractCommand(const Invocation& call);
// ARCHIVE NAME...; the files' data to standard output.
int catCommand(const Invocation& call);
// ARCHIVE DIR [FILTER...]; 0 alike, 1 different, 2 trouble.
int diffCommand(const Invocation& call);
// ARCHIVE; progress lines are the library's own.
int listCommand(const Invocation& call);
// ARCHIVE; no summary under -q.
int testCommand(const Invocation& call);
// ARCHIVE
int soundCommand(const Invocation& call);
// ARCHIVE MOUNTPOINT; 2 where this system can't mount.
int mountCommand(const Invocation& call);

// Says on standard error what went wrong, in the terminal's encoding where
// the text is the library's: "vesk: SUBJECT: TEXT (WHY)".
void complain(const std::string& subject, const std::string& text, const std::string& why = "");

}  // namespace vesk_tool

#endif  // VESK_TOOL_COMMANDS_H_

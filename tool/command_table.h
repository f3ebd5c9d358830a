// The tool's commands, one entry each: what run() checks before a command
// starts, the lines --help shows for it, and its handler.
#ifndef VESK_TOOL_COMMAND_TABLE_H_
#define VESK_TOOL_COMMAND_TABLE_H_

#include <cstddef>
#include <string>

#include "commands.h"

namespace vesk_tool {

// What an ARCHIVE operand of "-" stands for: archive data that never passes
// a terminal.
enum class ArchiveStream {
  kNone,    // a file named "-"
  kInput,   // standard input
  kOutput,  // standard output; progress lines go to standard error
};

struct Command {
  const char* name;
  const char* options;   // as the usage line shows them
  const char* operands;  // as the usage line shows them
  size_t fewestOperands;
  size_t mostOperands;
  const char* wrongOperands;  // the usage error for any other count
  ArchiveStream stream;
  size_t archiveOperand;  // which operand is ARCHIVE, where stream is not kNone
  const char* help;       // lines under the usage line, each ended by "\n"
  int (*handler)(const Invocation& call);
  // Its results are files' bytes, on standard output as a binary stream.
  bool writesData = false;
};

// nullptr for a name no command has.
const Command* findCommand(const std::string& name);

// Each command's usage line and help, in the table's order; the first
// begins "usage: ".
std::string commandUsage();

}  // namespace vesk_tool

#endif  // VESK_TOOL_COMMAND_TABLE_H_

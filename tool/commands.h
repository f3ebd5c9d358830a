// The commands of the vesk tool. Each returns the process's exit status:
// 0 on success, 1 on failure. Every problem is named on standard error as
// it happens, and nothing waits for a key.
#ifndef VESK_TOOL_COMMANDS_H_
#define VESK_TOOL_COMMANDS_H_

#include <cstdio>
#include <string>

#include "env.h"

namespace vesk_tool {

// An ARCHIVE operand of "-" is standard input, or standard output for pack.
constexpr char kStandardStream[] = "-";

// Names go between codec's character set in the archive and local form on
// disk and on the terminal. standardOutput is where an archive of "-"
// goes: standard output as it was before it was set aside.
int packCommand(const std::string& directory, const std::string& archive, FILE* standardOutput,
                vesk::NameCodec& codec);
// filter is nullptr when none was given: every file. jobs threads write
// the files.
int extractCommand(const std::string& archive, const std::string& directory, const char* filter, bool verbose,
                   vesk::NameCodec& codec, unsigned jobs);
// Results go to out; progress lines are the library's own.
int listCommand(const std::string& archive, FILE* out, vesk::NameCodec& codec);
// The summary goes to out, none where out is nullptr.
int testCommand(const std::string& archive, FILE* out, vesk::NameCodec& codec);
int soundCommand(const std::string& archive, FILE* out);

// Says on standard error what went wrong, in the terminal's encoding where
// the text is the library's: "vesk: SUBJECT: TEXT (WHY)".
void complain(const std::string& subject, const std::string& text, const std::string& why = "");

}  // namespace vesk_tool

#endif  // VESK_TOOL_COMMANDS_H_

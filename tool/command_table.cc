/*
 * Lists every command once, with its operand bounds, usage error, archive stream, help and
 * handler. findCommand looks an entry up by name for run(), which checks the operand count against
 * fewestOperands and mostOperands. commandUsage builds the --help text from the same table, so a
 * new entry shows in both.
 */
#include "command_table.h"

namespace vesk_tool {
namespace {

// The largest size_t, so a mostOperands of kAny puts no upper bound on the operand count.
constexpr size_t kAny = static_cast<size_t>(-1);

// The order here is the order of the usage lines. pack alone writes its archive to standard
// output, so its archiveOperand is 1, and cat alone sets writesData.
const Command kCommands[] = {
    {"pack", "[OPTIONS]", "DIR ARCHIVE", 2, 2, "pack takes DIR and ARCHIVE", ArchiveStream::kOutput, 1,
     "pack the tree below DIR into ARCHIVE, replaced only once whole\n", packCommand},
    {"extract", "[OPTIONS]", "ARCHIVE DIR [FILTER...]", 2, kAny, "extract takes ARCHIVE, DIR and perhaps FILTERs",
     ArchiveStream::kInput, 0,
     "extract into DIR (made once the archive shows an entry) the files\n"
     "whose name contains any FILTER (default: all); files already there\n"
     "are replaced\n",
     extractCommand},
    {"cat", "[OPTIONS]", "ARCHIVE NAME...", 2, kAny, "cat takes ARCHIVE and one NAME or more", ArchiveStream::kInput,
     0, "write the data of each file named NAME (its whole name, as list\n"
     "shows it) to standard output, in archive order\n",
     catCommand, true},
    {"diff", "[OPTIONS]", "ARCHIVE DIR [FILTER...]", 2, kAny, "diff takes ARCHIVE, DIR and perhaps FILTERs",
     ArchiveStream::kInput, 0,
     "compare the archive with DIR: one line for each entry only in one,\n"
     "of another kind, another size or other contents; exit status 0\n"
     "alike, 1 different, 2 trouble\n",
     diffCommand},
    {"list", "[OPTIONS]", "ARCHIVE", 1, 1, "list takes one ARCHIVE", ArchiveStream::kInput, 0,
     "show each entry's kind, size and name\n", listCommand},
    {"test", "[OPTIONS]", "ARCHIVE", 1, 1, "test takes one ARCHIVE", ArchiveStream::kInput, 0,
     "read it all as extract would, write nothing, name each problem and\n"
     "sum it up: files, folders, bytes\n",
     testCommand},
    // The library opens the archive by its name.
    {"sound", "[-q]", "ARCHIVE", 1, 1, "sound takes one ARCHIVE", ArchiveStream::kNone, 0,
     "extract the .mp3 entries into a new temporary folder and print its\n"
     "path (names as stored)\n",
     soundCommand},
    // Read by offset, so never standard input.
    {"mount", "[-f]", "ARCHIVE MOUNTPOINT", 2, 2, "mount takes ARCHIVE and MOUNTPOINT", ArchiveStream::kNone, 0,
     "show the archive read-only at MOUNTPOINT through FUSE, in the\n"
     "background (-f: in the foreground) until fusermount3 -u MOUNTPOINT\n",
     mountCommand},
};

}  // namespace

const Command* findCommand(const std::string& name) {
  for (const Command& command : kCommands) {
    // An exact, case-sensitive match; the first entry with the name wins.
    if (name == command.name) return &command;
  }
  return nullptr;
}

std::string commandUsage() {
  std::string usage;
  for (const Command& command : kCommands) {
    // "usage: " is seven characters, so each later line starts with seven spaces and the "vesk"
    // words line up.
    usage += usage.empty() ? "usage: " : "       ";
    usage += std::string("vesk ") + command.options + " " + command.name + " " + command.operands + "\n";
    const std::string help = command.help;
    for (size_t start = 0; start < help.size();) {
      const size_t newline = help.find('\n', start);
      const size_t end = newline == std::string::npos ? help.size() : newline + 1;
      // Each help line is indented nine spaces; a help of "a\nb\n" adds two lines, each keeping
      // its own newline.
      usage += "         " + help.substr(start, end - start);
      start = end;
    }
  }
  return usage;
}

}  // namespace vesk_tool

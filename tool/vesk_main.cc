// vesk: packs folders into archives and gets them out again.
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "env.h"

namespace {

const char kUsage[] =
    "usage: vesk [-q] pack DIR ARCHIVE      pack the tree below DIR into ARCHIVE\n"
    "       vesk [-q] extract ARCHIVE DIR [FILTER]\n"
    "                                       extract into DIR (created if missing) the files\n"
    "                                       whose stored name contains FILTER (default: all)\n"
    "       vesk list ARCHIVE               show each entry's kind, size and stored name\n"
    "       vesk [-q] sound ARCHIVE         extract the .mp3 entries into a new temporary\n"
    "                                       folder and print its path\n"
    "       vesk -h | --help | --version\n"
    "-q prints no progress lines. -- ends the options, so that an operand may begin\n"
    "with \"-\". FILTER is matched case-sensitively against the whole stored name; a\n"
    "\"/\" in it stands for the stored separator \"\\\", and \"*\" at its start selects all.\n"
    "Each problem is named on standard error as it happens; nothing waits for a key.\n"
    "Exit status: 0 on success, 1 on any failure (a FILTER that selects no file\n"
    "included), 2 for wrong usage.\n";

int usageError(const std::string& what) {
  std::fprintf(stderr, "vesk: %s\nTry 'vesk --help' for more information.\n", what.c_str());
  return 2;
}

// Results that could not be written are a failure too (a full disk, a
// closed pipe).
int withOutputChecked(int status, FILE* results) {
  const bool lost = std::fflush(results) != 0 || std::ferror(results) != 0 || std::fflush(stdout) != 0 ||
                    std::ferror(stdout) != 0;
  if (!lost) return status;
  vesk_tool::complain("standard output", "write error", std::strerror(errno));
  return 1;
}

int run(int argc, char** argv, FILE** results) {
  bool quiet = false;
  bool options = true;
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (options && word == "--") {
      options = false;
    } else if (options && word == "-q") {
      quiet = true;
    } else if (options && (word == "-h" || word == "--help")) {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (options && word == "--version") {
      std::puts("1.0.0.1");
      return 0;
    } else if (options && word.size() > 1 && word[0] == '-') {
      return usageError("unknown option " + word);
    } else {
      words.push_back(word);
    }
  }
  if (words.empty()) return usageError("no command given");
  const std::string& command = words[0];
  const size_t operands = words.size() - 1;
  if (quiet) *results = vesk::Env::Default()->silence();
  if (*results == nullptr) *results = stdout;

  if (command == "pack") {
    if (operands != 2) return usageError("pack takes DIR and ARCHIVE");
    return vesk_tool::packCommand(words[1], words[2]);
  }
  if (command == "extract") {
    if (operands != 2 && operands != 3) return usageError("extract takes ARCHIVE, DIR and perhaps FILTER");
    return vesk_tool::extractCommand(words[1], words[2], operands == 3 ? words[3].c_str() : nullptr, !quiet);
  }
  if (command == "list") {
    if (operands != 1) return usageError("list takes one ARCHIVE");
    return vesk_tool::listCommand(words[1], *results);
  }
  if (command == "sound") {
    if (operands != 1) return usageError("sound takes one ARCHIVE");
    return vesk_tool::soundCommand(words[1], *results);
  }
  return usageError("unknown command " + command);
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "");
  FILE* results = stdout;
  const int status = run(argc, argv, &results);
  return withOutputChecked(status, results);
}

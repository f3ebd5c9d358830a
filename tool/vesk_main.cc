// vesk: packs folders into archives and gets them out again.
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "command_table.h"
#include "commands.h"
#include "console.h"
#include "env.h"

namespace {

#if defined(_WIN32)
#define VESK_CHARSETS "any code page\n                (CP1252, CP1250, CP932, UTF-8...)"
#define VESK_DEFAULT_CHARSET "the system's ANSI code page"
#define VESK_JOBS_NOTE "; one thread on Windows"
#else
#define VESK_JOBS_NOTE ""
#define VESK_CHARSETS "any name iconv\n                knows (CP1252, CP1250, CP932, UTF-8...)"
#define VESK_DEFAULT_CHARSET "CP1252, the home platform's"
#endif

// What follows the commands' lines in --help.
const char kUsageEnd[] =
    "       vesk -h | --help | --version\n"
    "An ARCHIVE of \"-\" is standard output for pack and standard input for the\n"
    "others, never a terminal; a file named \"-\" is ./-.\n"
    "OPTIONS: -q prints no progress lines and no summary. -- ends the options, so\n"
    "that an operand may begin with \"-\".\n"
    "-j N, --jobs=N  threads that write the files extract makes, with the same\n"
    "                result and output as one; default: the processors online,\n"
    "                at most 8" VESK_JOBS_NOTE ".\n"
    "--charset=NAME  the character set of the archive's names: " VESK_CHARSETS ",\n"
    "                or raw for bytes as they stand; by default\n"
    "                " VESK_DEFAULT_CHARSET ".\n"
    "                Names are packed, shown, matched and created in this system's\n"
    "                own form; a name with no form on the other side is named and\n"
    "                left out. vesk --charset=CP932 extract japan.vsk out extracts\n"
    "                a Japanese Windows archive; vesk --charset=UTF-8 pack dir a.vsk\n"
    "                packs for a reader that takes UTF-8.\n"
    "FILTER is matched case-sensitively against the whole name; \"/\" separates\n"
    "folders, and \"*\" at its start selects all (said on standard error).\n"
    "Each problem is named on standard error as it happens, and the rest goes on;\n"
    "nothing waits for a key. A file that can't be extracted whole is removed.\n"
    "Archives keep names, sizes and contents only: no permissions, no times, and a\n"
    "link is stored as the file it names.\n"
    "Exit status: 0  all done; test: the archive is whole\n"
    "             1  a problem was named (a FILTER that selects no file included)\n"
    "             2  wrong usage, an unknown character set, archive data bound\n"
    "                for a terminal or read from one, or no FUSE to mount with\n";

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

// The home platform writes names in its ANSI code page: Windows-1252 for
// the languages of the format's own texts. Windows itself knows its own.
#if defined(_WIN32)
const char kDefaultCharset[] = "";
#else
const char kDefaultCharset[] = "CP1252";
#endif

constexpr unsigned kMostJobs = 64;

// Archive data never passes a terminal, where the tool would wait for
// typing or write bytes on the screen. Sets standard output aside for a
// command that writes its archive there; an exit status where the command
// must not start.
int prepareArchiveStream(const vesk_tool::Command& command, const std::vector<std::string>& operands,
                         std::unique_ptr<vesk::WritableFile>* archiveOut) {
  if (command.stream == vesk_tool::ArchiveStream::kNone ||
      operands[command.archiveOperand] != vesk_tool::kStandardStream) {
    return 0;
  }
  vesk::Env* env = vesk::Env::Default();
  if (command.stream == vesk_tool::ArchiveStream::kInput) {
    if (!vesk::console::isTerminal(stdin)) return 0;
    std::fputs("vesk: refusing to read archive data from a terminal\n", stderr);
    return 2;
  }
  if (vesk::console::isTerminal(stdout)) {
    std::fputs("vesk: refusing to write archive data to a terminal\n", stderr);
    return 2;
  }
  // Archive data takes standard output's place, and progress lines go to
  // standard error.
  *archiveOut = vesk::console::takeStandardOutput();
  if (*archiveOut != nullptr) return 0;
  vesk_tool::complain("standard output", "can't be written", env->lastFailureReason());
  return 1;
}

bool parseJobs(const std::string& text, unsigned* jobs) {
  if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const unsigned count = static_cast<unsigned>(std::stoul(text));
  if (count < 1 || count > kMostJobs) return false;
  *jobs = count;
  return true;
}

int run(int argc, char** argv, FILE** results) {
  bool quiet = false;
  bool foreground = false;
  bool options = true;
  // Files are created side by side by the kernel; past a few threads the
  // disk, not the processors, sets the pace.
  unsigned jobs = std::min(vesk::console::onlineProcessors(), 8u);
  std::string charset = kDefaultCharset;
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (options && word == "--") {
      options = false;
    } else if (options && word == "-q") {
      quiet = true;
    } else if (options && word == "-f") {
      foreground = true;
    } else if (options && (word.rfind("-j", 0) == 0 || word == "--jobs" || word.rfind("--jobs=", 0) == 0)) {
      // As getopt_long takes it: -j N, -jN, --jobs N and --jobs=N.
      const std::string count = word == "-j" || word == "--jobs" ? (i + 1 < argc ? argv[++i] : "")
                                : word[1] == 'j'                 ? word.substr(2)
                                                                 : word.substr(std::strlen("--jobs="));
      if (!parseJobs(count, &jobs)) {
        return usageError("-j takes a number of threads from 1 to " + std::to_string(kMostJobs));
      }
    } else if (options && (word == "-h" || word == "--help")) {
      std::fputs((vesk_tool::commandUsage() + kUsageEnd).c_str(), stdout);
      return 0;
    } else if (options && (word == "--charset" || word.rfind("--charset=", 0) == 0)) {
      charset = word == "--charset" ? (i + 1 < argc ? argv[++i] : "") : word.substr(std::strlen("--charset="));
      if (charset.empty()) return usageError("--charset needs a NAME");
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
  const std::unique_ptr<vesk::NameCodec> codec = vesk::Env::Default()->openNameCodec(charset);
  if (codec == nullptr) {
    std::fprintf(stderr, "vesk: %s: unknown character set\n", charset.c_str());
    return 2;
  }
  const vesk_tool::Command* command = vesk_tool::findCommand(words[0]);
  if (command == nullptr) return usageError("unknown command " + words[0]);
  if (foreground && std::string(command->options).find("-f") == std::string::npos) {
    return usageError("-f is for mount only");
  }
  const std::vector<std::string> operands(words.begin() + 1, words.end());
  if (operands.size() < command->fewestOperands || operands.size() > command->mostOperands) {
    return usageError(command->wrongOperands);
  }
  std::unique_ptr<vesk::WritableFile> archiveOut;
  if (const int refused = prepareArchiveStream(*command, operands, &archiveOut)) return refused;
  if (quiet) *results = vesk::console::silence();
  if (*results == nullptr) *results = stdout;
  vesk_tool::Invocation call{operands, quiet, jobs, *codec, *results, archiveOut.get()};
  call.foreground = foreground;
  return command->handler(call);
}

}  // namespace

int main(int argc, char** argv) {
  // The C and POSIX locales count as UTF-8, as Python takes them.
  const char* locale = std::setlocale(LC_CTYPE, "");
  if (locale == nullptr || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0) {
    (void)std::setlocale(LC_CTYPE, "C.UTF-8");
  }
  FILE* results = stdout;
  const int status = run(argc, argv, &results);
  return withOutputChecked(status, results);
}
